import { useState } from 'react';
import { TechnicalDisclosure } from '../components/TechnicalText';
import { Dialog } from '../components/Dialog';
import { SearchBox } from '../components/SearchBox';
import { classificationLabel, formatCount, formatSize, recommendation } from '../format';
import { isRecommendedAppData, offeredAppData } from '../logic/summary';
import { usePageState, useSession } from '../state/context';
import { analysisResults } from '../state/features/analysis';
import { appDataBusy, selectedAppData } from '../state/features/appdata';
import { isBusy } from '../state/page';
import { shallowEqual } from '../state/store';

export function ReviewDialog() {
  const session = useSession();
  const findings = usePageState((state) => analysisResults(state.analysis), shallowEqual);
  const { chosen, busy, appDataRuns } = usePageState(
    (state) => ({
      chosen: selectedAppData(state.appData),
      busy: isBusy(state),
      appDataRuns: appDataBusy(state.appData),
    }),
    shallowEqual,
  );
  const [query, setQuery] = useState('');
  const items = offeredAppData(findings);
  const recommended = items.filter((item) => isRecommendedAppData(item.classification)).length;
  const uncertain = items.filter((item) => item.classification === 'review').length;
  const needle = query.trim().toLocaleLowerCase('tr-TR');
  const shown =
    needle === ''
      ? items
      : items.filter(
          (item) =>
            item.name.toLocaleLowerCase('tr-TR').includes(needle) || item.path.toLocaleLowerCase('tr-TR').includes(needle),
        );
  const selected = items.filter((item) => chosen.has(item.id));
  const selectedBytes = selected.reduce((sum, item) => sum + item.sizeBytes, 0);
  const close = () => session.closeDialog('review');
  const blocked = busy || appDataRuns;
  return (
    <Dialog
      title="Uygulama verisi önerileri"
      description="Yazılımın önerdikleri seçili; emin olunmayan öğeler kararınıza bırakıldı."
      size="large"
      onClose={close}
      closeDisabled={busy}
      testId="review"
      footer={
        <>
          <span className="footer-count">
            {selected.length} öğe seçili · {formatSize(selectedBytes)}
          </span>
          <button type="button" className="button secondary" onClick={close} disabled={busy}>
            Şimdilik geç
          </button>
          <button
            type="button"
            className="button primary"
            disabled={blocked || selected.length === 0}
            onClick={() => void session.planAppData()}
          >
            Seçilenlerle devam et
          </button>
        </>
      }
    >
      <p className="review-lead">
        {recommended} öğeyi temizlemenizi öneriyoruz. Kaldırılmış uygulama verileri karantinaya taşınır ve geri alınabilir;
        doğrulanmış önbellekler yeniden oluşturulabildiği için kalıcı silinir. Seçtikleriniz “Şimdi Temizle” ile birlikte de
        temizlenir.{uncertain > 0 && ` ${uncertain} belirsiz öğeyi seçmedik.`}
      </p>
      <SearchBox label="Önerilenler içinde ara..." value={query} onChange={setQuery} wide />
      {shown.length === 0 ? (
        <p className="empty-line">
          {needle !== '' ? 'Aramaya uygun uygulama bulunamadı.' : 'Temizleme önerisi gerektiren uygulama verisi bulunamadı.'}
        </p>
      ) : (
        <ul className="rows scroll review-rows">
          {shown.map((item) => {
            const badge = recommendation(item.classification);
            return (
              <li key={item.id} className="row review-row">
                <input
                  type="checkbox"
                  aria-label={`${item.name} öğesini seç`}
                  checked={chosen.has(item.id)}
                  disabled={blocked}
                  onChange={() => session.toggleAppDataItem(item.id)}
                />
                <div className="row-main">
                  <span className="row-title">
                    {item.name}
                    <span className={`badge-pill${badge.recommended ? ' recommended' : ''}`}>{badge.label}</span>
                  </span>
                  <span className="row-sub">
                    {badge.detail}{' '}
                    <TechnicalDisclosure>
                      {classificationLabel(item.classification)} · {item.path}
                    </TechnicalDisclosure>
                  </span>
                </div>
                <div className="row-size-block">
                  <span className="row-size">{formatSize(item.sizeBytes)}</span>
                  <span className="row-sub">{formatCount(item.fileCount)} dosya</span>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}
