import { Dialog } from '../components/Dialog';
import { TechnicalText } from '../components/TechnicalText';
import { AlertIcon } from '../components/icons';
import { Row } from '../components/Row';
import { classificationLabel, formatCount, formatSize } from '../format';
import {
  appDataFate,
  cleanTotals,
  isWindowsRemoved,
  offeredAppData,
  scanItemFate,
  totalsByFate,
  type Fate,
} from '../logic/summary';
import { keepingEntry } from '../logic/keep';
import { useKeepList, usePageState, useRules, useSession } from '../state/context';
import { analysisResults, type AnalysisState } from '../state/features/analysis';
import { selectedAppData } from '../state/features/appdata';
import { shallowEqual } from '../state/store';
import { list, type KeepEntry } from '../types';
import { Tile } from '../components/Tile';

export const detailsAppDataLimit = 12;

function analysisWarnings(analysis: AnalysisState): string[] {
  return analysis.phase === 'complete' || analysis.phase === 'error' ? analysis.warnings : [];
}

const fateLabels: Record<Fate, string> = {
  quarantine: 'Karantinaya',
  permanent: 'Kalıcı silinir',
  windows: 'Windows ile kaldırılır',
};

function FateBadge({ fate }: { fate: Fate }) {
  return <span className={`status-badge fate-${fate}`}>{fateLabels[fate]}</span>;
}

/** "Koru": one click puts the row's target on the keep list; a row kept already says so. */
function KeepButton({ entry, label, kept }: { entry: KeepEntry; label: string; kept: boolean }) {
  const session = useSession();
  if (kept) return <span className="status-badge kept">Korunuyor</span>;
  return (
    <button
      type="button"
      className="button secondary small"
      aria-label={`${label} koruma listesine ekle`}
      title="Koruma listesine ekle: bir daha hiç temizlenmez"
      onClick={() => void session.keepFromRow(entry)}
    >
      Koru
    </button>
  );
}

/** What a scan row is kept by: its rule for the Recycle Bin, which has no folder; its folder otherwise. */
function scanRowEntry(item: { ruleKey: string; path: string }): KeepEntry {
  return item.path === 'Tüm sürücüler' ? { kind: 'rule', value: item.ruleKey } : { kind: 'folder', value: item.path };
}

export function DetailsDialog() {
  const session = useSession();
  const analysis = usePageState((state) => state.analysis);
  const findings = usePageState((state) => analysisResults(state.analysis), shallowEqual);
  const selected = usePageState((state) => selectedAppData(state.appData));
  const warnings = analysisWarnings(analysis);
  const close = () => session.closeDialog('details');
  const rules = useRules();
  const byKey = new Map(rules.map((rule) => [rule.key, rule]));
  const items = list(findings.scan?.items);
  const offered = offeredAppData(findings);
  const totals = cleanTotals(findings, selected, rules);
  const fates = totalsByFate(rules, findings, selected);
  const scanBytes = items
    .filter((item) => !isWindowsRemoved(byKey.get(item.ruleKey)))
    .reduce((sum, item) => sum + item.sizeBytes, 0);
  const chosenBytes = offered.filter((item) => selected.has(item.id)).reduce((sum, item) => sum + item.sizeBytes, 0);
  const hasAdminItems = items.some((item) => {
    const rule = byKey.get(item.ruleKey);
    return rule?.requiresAdmin && !isWindowsRemoved(rule);
  });
  const keep = useKeepList().entries;
  const keptScan = list(findings.scan?.kept);
  const keptAppData = list(findings.inventory?.items).filter((item) => (item.keptReason ?? '') !== '');
  return (
    <Dialog
      title="Temizlik ayrıntıları"
      description="Analizin bulduğu her hedef ve temizlikte ona ne olacağı."
      size="large"
      onClose={close}
      testId="details"
      footer={
        <>
          <p className="footer-note">Bu pencere temizlik başlatmaz. “Koru”, hedefi koruma listesine ekler ve analizi yeniler.</p>
          <button type="button" className="button primary" onClick={close}>
            Kapat
          </button>
        </>
      }
    >
      <div className="tiles compact four">
        <Tile label="Temizlenecek">{formatSize(totals.bytes)}</Tile>
        <Tile label="Dosya">{formatCount(totals.files)}</Tile>
        <Tile label="Kalıcı silinecek">{formatSize(fates.permanent)}</Tile>
        <Tile label="Karantinaya taşınacak">{formatSize(fates.quarantine)}</Tile>
      </div>
      <div className="details-sections scroll" role="region" aria-label="Temizlenecek hedefler" tabIndex={0}>
        <section className="details-section">
          <header>
            <div>
              <strong>Sistem temizliği</strong>
              <span className="muted">Seçili Windows ve uygulama önbelleği hedefleri</span>
            </div>
            <span className="section-total">{formatSize(scanBytes)}</span>
          </header>
          {items.length === 0 ? (
            <p className="empty-line">Sistem taraması sonucu bulunmuyor.</p>
          ) : (
            <ul className="rows">
              {items.map((item) => {
                const rule = byKey.get(item.ruleKey);
                return (
                  <Row
                    key={`${item.ruleKey}-${item.path}`}
                    name={item.name}
                    path={item.path}
                    sub={
                      <>
                        {item.category} · {formatCount(item.fileCount)} dosya
                        {rule?.requiresAdmin && !isWindowsRemoved(rule) ? ' · Yönetici izni' : ''}
                      </>
                    }
                    bytes={item.sizeBytes}
                  >
                    <FateBadge fate={scanItemFate(rule)} />
                    <KeepButton
                      entry={scanRowEntry(item)}
                      label={item.name}
                      kept={keepingEntry(keep, item.path, item.ruleKey) !== undefined}
                    />
                  </Row>
                );
              })}
            </ul>
          )}
          {hasAdminItems && (
            <p className="section-note">
              Yönetici hedefleri ayrı bir adımda temizlenir ve kalıcı silinir; Windows sizden izin isteyebilir.
            </p>
          )}
        </section>
        <section className="details-section">
          <header>
            <div>
              <strong>AppData incelemesi</strong>
              <span className="muted">Seçilebilir uygulama verileri; toplam yalnızca seçili olanlar</span>
            </div>
            <span className="section-total">{formatSize(chosenBytes)}</span>
          </header>
          {offered.length === 0 ? (
            <p className="empty-line">Seçilebilir AppData hedefi bulunmuyor.</p>
          ) : (
            <ul className="rows">
              {offered.slice(0, detailsAppDataLimit).map((item) => (
                <Row
                  key={item.id}
                  className={selected.has(item.id) ? undefined : 'unselected'}
                  name={item.name}
                  path={item.path}
                  sub={
                    <>
                      {classificationLabel(item.classification)} · {formatCount(item.fileCount)} dosya ·{' '}
                      {selected.has(item.id) ? 'Seçili' : 'Seçili değil'}
                    </>
                  }
                  bytes={item.sizeBytes}
                >
                  <FateBadge fate={appDataFate(item)} />
                  <KeepButton
                    entry={{ kind: 'folder', value: item.path }}
                    label={item.name}
                    kept={keepingEntry(keep, item.path, '') !== undefined}
                  />
                </Row>
              ))}
            </ul>
          )}
          {offered.length > detailsAppDataLimit && (
            <p className="section-note">
              İlk {detailsAppDataLimit} hedef gösteriliyor; tümü “AppData Önerileri” penceresinde.
            </p>
          )}
        </section>
        {keptScan.length + keptAppData.length > 0 && (
          <section className="details-section" aria-label="Korunanlar">
            <header>
              <div>
                <strong>Korunanlar</strong>
                <span className="muted">Koruma listesindekiler; temizlenmez ve toplamlara girmez</span>
              </div>
            </header>
            <ul className="rows">
              {keptScan.map((item) => (
                <Row
                  key={`kept-${item.ruleKey}-${item.path}-${item.reason}`}
                  name={item.name}
                  path={item.path}
                  sub={
                    <>
                      {formatCount(item.fileCount)} dosya · {item.reason}
                    </>
                  }
                  bytes={item.sizeBytes}
                >
                  <span className="status-badge kept">Korunuyor</span>
                </Row>
              ))}
              {keptAppData.map((item) => (
                <Row
                  key={`kept-${item.id}`}
                  name={item.name}
                  path={item.path}
                  sub={
                    <>
                      AppData · {formatCount(item.fileCount)} dosya · {item.keptReason}
                    </>
                  }
                  bytes={item.sizeBytes}
                >
                  <span className="status-badge kept">Korunuyor</span>
                </Row>
              ))}
            </ul>
          </section>
        )}
        {warnings.length > 0 && (
          <section className="warning-box">
            <AlertIcon size={18} />
            <div>
              <strong>Eksik veya kısmi analiz</strong>
              <ul>
                {warnings.slice(0, 5).map((warning) => (
                  <li key={warning}>
                    <TechnicalText text={warning} />
                  </li>
                ))}
              </ul>
            </div>
          </section>
        )}
      </div>
    </Dialog>
  );
}
