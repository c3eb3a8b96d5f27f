import { Dialog } from '../components/Dialog';
import { ShieldCheckIcon, SparkleIcon } from '../components/icons';
import { formatCount, formatSize } from '../format';
import { usePageState, useSession } from '../state/context';
import { list } from '../types';
import { Tile } from '../components/Tile';

export function CleanConfirmDialog() {
  const session = useSession();
  const workflow = usePageState((state) => (state.clean.phase === 'confirming' ? state.clean.workflow : null));
  if (!workflow) return null;
  const preview = workflow.preview;
  const actions = list(preview.actions);
  const quarantines = workflow.stages.some((stage) => stage.kind === 'user' && stage.request.quarantine);
  const hasAdmin = workflow.stages.some((stage) => stage.kind === 'admin');
  return (
    <Dialog
      title="Temizlik Onayı"
      description="Seçilen gereksiz veriler güvenle temizlenecek."
      icon={<SparkleIcon size={20} />}
      onClose={() => session.declineClean()}
      testId="clean-confirm"
      footer={
        <>
          <button type="button" className="button secondary" onClick={() => session.declineClean()}>
            Vazgeç
          </button>
          <button type="button" className="button primary" disabled={actions.length === 0} onClick={() => void session.runClean()}>
            Temizliği Başlat
          </button>
        </>
      }
    >
      <div className="tiles compact">
        <Tile label="Açılacak Alan">{formatSize(preview.totalBytes)}</Tile>
        <Tile label="Toplam Dosya">{formatCount(preview.totalFiles)}</Tile>
        <Tile label="Aşama">{workflow.stages.length > 1 ? '2 Aşamalı' : 'Standart'}</Tile>
      </div>
      <div className="info-box">
        <ShieldCheckIcon size={20} />
        <div>
          <strong>Korumalı ve Güvenli İşlem</strong>
          <p>
            {quarantines
              ? 'Kullanıcı verileri karantinaya alınır, istenirse geri yüklenebilir.'
              : 'Güvenli önbellekler ve geçici dosyalar temizlenir.'}
            {hasAdmin && ' Yönetici görevleri için Windows UAC onayı istenebilir.'}
          </p>
        </div>
      </div>
      <details className="collapsible">
        <summary>Temizlenecek hedefler ({actions.length} hedef)</summary>
        <ul className="rows">
          {actions.map((action, index) => (
            <li key={`${action.ruleKey}-${action.path}-${index}`} className="row">
              <span className="row-main">
                <span className="row-title">{action.name}</span>
              </span>
              <span className="row-size">{action.expectedFiles > 0 ? `${formatCount(action.expectedFiles)} dosya` : 'Önbellek'}</span>
            </li>
          ))}
        </ul>
      </details>
    </Dialog>
  );
}
