import { Dialog } from '../components/Dialog';
import { AlertIcon } from '../components/icons';
import { classificationLabel, formatCount, formatSize } from '../format';
import { selectableAppData } from '../logic/summary';
import { usePageState, useRules, useSession } from '../state/context';
import type { AnalysisState } from '../state/features/analysis';
import { list } from '../types';
import { Tile } from '../components/Tile';

export const detailsAppDataLimit = 12;

function analysisWarnings(analysis: AnalysisState): string[] {
  return analysis.phase === 'complete' || analysis.phase === 'error' ? analysis.warnings : [];
}

export function DetailsDialog() {
  const session = useSession();
  const analysis = usePageState((state) => state.analysis);
  const { scan, inventory } =
    analysis.phase === 'complete' ? analysis : { scan: null, inventory: null };
  const warnings = analysisWarnings(analysis);
  const close = () => session.closeDialog('details');
  const rules = useRules();
  const adminKeys = new Set(rules.filter((rule) => rule.requiresAdmin).map((rule) => rule.key));
  const items = list(scan?.items);
  const selectable = selectableAppData(inventory);
  const candidates =
    (scan?.totalBytes ?? 0) +
    selectable
      .filter((item) => item.classification === 'removed_app_data' || item.classification === 'review')
      .reduce((sum, item) => sum + item.sizeBytes, 0);
  const safeTargets = items.filter((item) => !adminKeys.has(item.ruleKey)).length;
  const hasAdminItems = items.some((item) => adminKeys.has(item.ruleKey));
  return (
    <Dialog
      title="Temizlik ayrıntıları"
      description="Lite görünümden ayrılmadan analiz sonuçlarını inceleyin."
      size="large"
      onClose={close}
      testId="details"
      footer={
        <>
          <p className="footer-note">Bu pencere yalnızca bilgi gösterir. Temizlik başlatmaz ve görünüm tercihinizi değiştirmez.</p>
          <button type="button" className="button primary" onClick={close}>
            Kapat
          </button>
        </>
      }
    >
      <div className="tiles compact four">
        <Tile label="Bulunan veri adayı">{formatSize(candidates)}</Tile>
        <Tile label="Sistem dosyası">{formatCount(scan?.totalFiles ?? 0)}</Tile>
        <Tile label="Güvenli hedef">{formatCount(safeTargets)}</Tile>
        <Tile label="AppData adayı">{formatCount(inventory?.leftoverCount ?? 0)}</Tile>
      </div>
      <div className="details-sections scroll">
        <section className="details-section">
          <header>
            <div>
              <strong>Sistem temizliği</strong>
              <span className="muted">Seçili Windows ve uygulama önbelleği hedefleri</span>
            </div>
            <span className="section-total">{formatSize(scan?.totalBytes ?? 0)}</span>
          </header>
          {items.length === 0 ? (
            <p className="empty-line">Sistem taraması sonucu bulunmuyor.</p>
          ) : (
            <ul className="rows">
              {items.map((item) => (
                <li key={`${item.ruleKey}-${item.path}`} className="row">
                  <div className="row-main" title={item.path}>
                    <span className="row-title">{item.name}</span>
                    <span className="row-sub">
                      {item.category} · {formatCount(item.fileCount)} dosya
                    </span>
                  </div>
                  <span className="row-size">{formatSize(item.sizeBytes)}</span>
                  <span className={`status-badge${adminKeys.has(item.ruleKey) ? ' admin' : ' safe'}`}>
                    {adminKeys.has(item.ruleKey) ? 'Windows izni' : 'Güvenli'}
                  </span>
                </li>
              ))}
            </ul>
          )}
          {hasAdminItems && (
            <p className="section-note">
              Yönetici hedefleri normal kullanıcı temizliğinden ayrı çalışır ve yalnızca Windows UAC onayı gösterir.
            </p>
          )}
        </section>
        <section className="details-section">
          <header>
            <div>
              <strong>AppData incelemesi</strong>
              <span className="muted">Seçilebilir cache ve kaldırılmış uygulama verileri</span>
            </div>
            <span className="section-total">{formatSize(inventory?.actionableBytes ?? 0)}</span>
          </header>
          {selectable.length === 0 ? (
            <p className="empty-line">Seçilebilir AppData hedefi bulunmuyor.</p>
          ) : (
            <ul className="rows">
              {selectable.slice(0, detailsAppDataLimit).map((item) => (
                <li key={item.id} className="row">
                  <div className="row-main" title={item.path}>
                    <span className="row-title">{item.name}</span>
                    <span className="row-sub">
                      {classificationLabel(item.classification)} · {formatCount(item.fileCount)} dosya
                    </span>
                  </div>
                  <span className="row-size">{formatSize(item.sizeBytes)}</span>
                  <span className="status-badge">{item.recommendedAction === 'quarantine_leftover' ? 'Karantina' : 'Cache'}</span>
                </li>
              ))}
            </ul>
          )}
          {selectable.length > detailsAppDataLimit && (
            <p className="section-note">İlk 12 hedef gösteriliyor; tüm liste Gelişmiş görünümde incelenebilir.</p>
          )}
        </section>
        {warnings.length > 0 && (
          <section className="warning-box">
            <AlertIcon size={18} />
            <div>
              <strong>Eksik veya kısmi analiz</strong>
              <ul>
                {warnings.slice(0, 5).map((warning) => (
                  <li key={warning}>{warning}</li>
                ))}
              </ul>
            </div>
          </section>
        )}
      </div>
    </Dialog>
  );
}
