import { Dialog } from '../components/Dialog';
import { TechnicalText } from '../components/TechnicalText';
import { AlertIcon, ShieldCheckIcon } from '../components/icons';
import { ProgressBar, ProgressFacts } from '../components/Progress';
import { Row } from '../components/Row';
import { formatCount, formatSize } from '../format';
import { usePageState, useSession } from '../state/context';
import { list } from '../types';
import { Tile } from '../components/Tile';

export function FinalCheckDialog() {
  const session = useSession();
  const appData = usePageState((state) => state.appData);
  if (appData.phase !== 'confirming' && appData.phase !== 'cleaning') return null;
  const { plan, selected } = appData;
  const actions = list(plan.actions);
  const activity = appData.phase === 'cleaning' ? appData.activity : null;
  const running = activity !== null;
  return (
    <Dialog
      title="Uygulama verisi için son kontrol"
      description={`${selected.size} seçili öğe güvenlik kurallarına göre yeniden doğrulandı.`}
      size="large"
      tone="destructive"
      icon={<ShieldCheckIcon size={20} />}
      onClose={() => session.dropAppDataPlan()}
      closeDisabled={running}
      testId="final-check"
      footer={
        <>
          <button type="button" className="button secondary" disabled={running} onClick={() => session.dropAppDataPlan()}>
            Vazgeç
          </button>
          <button type="button" className="button destructive" disabled={running} onClick={() => void session.runAppData()}>
            {running ? 'Temizlik sürüyor' : 'Onayla ve güvenli işlemi başlat'}
          </button>
        </>
      }
    >
      {activity ? (
        <div className="run-panel" role="status">
          <strong>{activity.title || 'Uygulama verileri işleniyor'}</strong>
          <p>{activity.detail || 'Seçilen uygulama hedefleri güvenli kurallarla işleniyor.'}</p>
          <div className="run-meta">
            <span>Adım {activity.step}/3</span>
            <span>{activity.batchLabel || `${actions.length} uygulama hedefi`}</span>
          </div>
          <ProgressBar kinds={['appdata_clean']} />
          <ProgressFacts kinds={['appdata_clean']} />
          <p className="muted">Pencere işlem tamamlanınca otomatik kapanır. Kilitli veya değişmiş hedefler güvenle atlanır.</p>
        </div>
      ) : (
        <>
          <div className="tiles compact">
            <Tile label="Yeniden oluşabilir önbellek">{formatSize(plan.permanentBytes)}</Tile>
            <Tile label="Geri alınabilir bekleme">{formatSize(plan.quarantineBytes)}</Tile>
            <Tile label="Toplam dosya">{formatCount(plan.totalFiles)}</Tile>
          </div>
          <div className="final-scroll scroll" role="region" aria-label="Temizlenecek uygulama verileri" tabIndex={0}>
            <ul className="rows">
              {actions.map((action) => (
                <Row
                  key={action.itemId}
                  name={action.name}
                  path={action.path}
                  sub={
                    <>
                      <TechnicalText text={action.reason} /> · {formatCount(action.expectedFiles)} dosya
                    </>
                  }
                  beforeSize={
                    <span className={`status-badge${action.reversible ? '' : ' admin'}`}>
                      {action.reversible ? 'Karantina' : 'Kalıcı silinir'}
                    </span>
                  }
                  bytes={action.expectedBytes}
                />
              ))}
            </ul>
            {plan.containsPermanent && (
              <p className="notice destructive">
                <AlertIcon size={15} />
                Doğrulanmış önbellek dosyaları kalıcı silinir. Bunlar yalnızca programın tanıdığı uygulama önbellekleridir ve
                işlemden hemen önce yeniden doğrulanır.
              </p>
            )}
            {plan.quarantineBytes > 0 && (
              <p className="notice">
                <ShieldCheckIcon size={15} />
                Kaldırılmış uygulama verileri önce geri alınabilir alana taşınır. İşlem tamamlandığında alanı açma veya dosyaları
                geri koyma seçenekleri açıkça gösterilir.
              </p>
            )}
            {list(plan.warnings).map((warning) => (
              <p key={warning} className="notice warning">
                <AlertIcon size={15} />
                <span>
                  <TechnicalText text={warning} />
                </span>
              </p>
            ))}
          </div>
        </>
      )}
    </Dialog>
  );
}
