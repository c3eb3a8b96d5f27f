import { useState } from 'react';
import { Dialog } from '../components/Dialog';
import { SearchBox } from '../components/SearchBox';
import { classificationLabel, formatCount, formatSize, recommendation } from '../format';
import { isRecommendedAppData, selectableAppData } from '../logic/summary';
import { useAppState, useController } from '../state/context';

export function ReviewDialog() {
  const state = useAppState();
  const controller = useController();
  const [query, setQuery] = useState('');
  const items = selectableAppData(state.appDataInventory);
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
  const selected = items.filter((item) => state.selectedAppDataItems.has(item.id));
  const selectedBytes = selected.reduce((sum, item) => sum + item.sizeBytes, 0);
  const close = () => controller.closeDialog('review');
  const blocked = state.busy || state.appDataPhase !== 'idle';
  return (
    <Dialog
      title="Uygulama verisi önerileri"
      description="Yazılımın önerdikleri seçili; emin olunmayan öğeler kararınıza bırakıldı."
      size="large"
      onClose={close}
      closeDisabled={state.busy}
      testId="review"
      footer={
        <>
          <span className="footer-count">
            {selected.length} öğe seçili · {formatSize(selectedBytes)}
          </span>
          <button type="button" className="button secondary" onClick={close} disabled={state.busy}>
            Şimdilik geç
          </button>
          <button
            type="button"
            className="button primary"
            disabled={blocked || selected.length === 0}
            onClick={() => void controller.planAppData()}
          >
            Seçilenlerle devam et
          </button>
        </>
      }
    >
      <p className="review-lead">
        {recommended} öğeyi temizlemenizi öneriyoruz. Kaldırılmış uygulama verileri geri alınabilir alana taşınır; doğrulanmış
        önbellekler yeniden oluşturulabildiği için temizlenebilir.{uncertain > 0 && ` ${uncertain} belirsiz öğeyi seçmedik.`}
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
                  checked={state.selectedAppDataItems.has(item.id)}
                  disabled={blocked}
                  onChange={() => controller.toggleAppDataItem(item.id)}
                />
                <div className="row-main">
                  <span className="row-title">
                    {item.name}
                    <span className={`badge-pill${badge.recommended ? ' recommended' : ''}`}>{badge.label}</span>
                  </span>
                  <span className="row-sub">{badge.detail}</span>
                  <details className="tech">
                    <summary>Teknik ayrıntı</summary>
                    <span className="row-sub">
                      {classificationLabel(item.classification)} · {item.path}
                    </span>
                  </details>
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
