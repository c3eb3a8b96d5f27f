import { CheckIcon, ShieldCheckIcon, SparkleIcon, ArchiveIcon, CheckCircleIcon } from '../components/icons';
import { ProgressBar, ProgressRing } from '../components/Progress';
import { circleSizeParts, formatSize } from '../format';
import { rulesOfScope, scanModes, scopes } from '../logic/scopes';
import { isRecommendedAppData, recommendedBytes, selectableAppData, storageBreakdown } from '../logic/summary';
import { usePageState, useProgress, useQuarantine, useRules, useSession } from '../state/context';
import { analysisResults } from '../state/features/analysis';
import { selectedAppData } from '../state/features/appdata';
import { currentActivity, homeView, isBusy } from '../state/page';
import { shallowEqual } from '../state/store';
import { list } from '../types';

export function Home() {
  const view = usePageState(homeView);
  switch (view) {
    case 'cleaning':
      return <CleaningView />;
    case 'scanning':
      return <ScanningView />;
    case 'complete':
      return <CompleteView />;
    case 'done':
      return <DoneView />;
    case 'ready':
      return <ReadyView />;
  }
}

const stepChips = ['Güvenlik Kontrolü', 'Dosyalar Temizleniyor', 'Doğrulanıyor'];

function CleaningView() {
  const activity = usePageState(currentActivity);
  const step = activity?.step ?? 0;
  return (
    <section className="home home-center" data-view="cleaning">
      <ProgressRing of="clean" />
      <h1 className="home-title">{activity?.title || 'Temizlik Uygulanıyor'}</h1>
      <p className="home-text">{activity?.detail || 'Gereksiz dosyalar ve önbellekler güvenle işleniyor.'}</p>
      <div className="home-progress">
        <ProgressBar of="clean" />
      </div>
      <ol className="step-chips">
        {stepChips.map((label, index) => {
          const chip = index + 1;
          const status = chip < step ? 'done' : chip === step ? 'current' : 'pending';
          return (
            <li key={label} className={`step-chip ${status}`}>
              {status === 'done' ? <CheckIcon size={13} /> : <span className="step-number">{chip}</span>}
              {label}
            </li>
          );
        })}
      </ol>
      <p className="home-note">Kilitli ve çalışan dosyalar güvenle atlanır.</p>
    </section>
  );
}

/** The line under the scanning title, chosen by how far the estimate has come. */
function ScanLine() {
  const p = useProgress('scan');
  const includeAppData = usePageState((state) => state.settings.includeAppData);
  const line =
    p < 34
      ? 'Windows geçici dosyaları inceleniyor'
      : p < 68
        ? 'Tarayıcı ve uygulama önbellekleri inceleniyor'
        : includeAppData
          ? 'AppData ve kaldırılmış uygulama izleri kontrol ediliyor'
          : 'Tarama sonuçları hazırlanıyor';
  return <p className="home-text">{line}</p>;
}

function ScanningView() {
  const session = useSession();
  return (
    <section className="home home-center" data-view="scanning">
      <ProgressRing of="scan" />
      <h1 className="home-title">Bilgisayarınız İnceleniyor</h1>
      <ScanLine />
      <div className="home-progress">
        <ProgressBar of="scan" />
      </div>
      <button type="button" className="button secondary" onClick={() => void session.cancelAnalysis()}>
        Analizi İptal Et
      </button>
    </section>
  );
}

function CompleteView() {
  const session = useSession();
  const rules = useRules();
  const { scan, inventory } = usePageState((state) => analysisResults(state.analysis), shallowEqual);
  const { busy, planning, noRuleSelected, appDataSelected } = usePageState(
    (state) => ({
      busy: isBusy(state),
      planning: state.clean.phase === 'planning',
      noRuleSelected: state.selection.ruleKeys.size === 0,
      appDataSelected: selectedAppData(state.appData).size,
    }),
    shallowEqual,
  );
  const size = circleSizeParts(recommendedBytes(rules, scan, inventory));
  const breakdown = storageBreakdown(scan, inventory);
  const hasSuggestions = selectableAppData(inventory).some(
    (item) => isRecommendedAppData(item.classification) || item.classification === 'review',
  );
  const cleanDisabled = busy || planning || !scan || noRuleSelected;
  return (
    <section className="home home-complete" data-view="complete">
      <div className="result-circle" aria-label={`${size.number} ${size.unit}`}>
        <span className="result-number">{size.number}</span>
        <span className="result-unit">{size.unit}</span>
      </div>
      <div className="complete-body">
        <h1 className="home-title">Temizlemeniz Öneriliyor</h1>
        <p className="home-text">Sistem ve güvenli önbellek dosyaları temizlenmeye hazır.</p>
        {breakdown.total > 0 && (
          <div className="breakdown">
            <div className="breakdown-head">
              <span>Depolama Dağılımı</span>
              <span>Toplam: {formatSize(breakdown.total)}</span>
            </div>
            <div className="breakdown-bar">
              {breakdown.parts.map((part) => (
                <div
                  key={part.key}
                  className={`segment segment-${part.key}`}
                  style={{ width: `${part.percent}%` }}
                  title={`${part.tooltipLabel}: ${formatSize(part.bytes)}`}
                />
              ))}
            </div>
            <ul className="breakdown-legend">
              {breakdown.parts.map((part) => (
                <li key={part.key}>
                  <span className={`dot segment-${part.key}`} />
                  {part.legendLabel} <strong>{formatSize(part.bytes)}</strong>
                </li>
              ))}
            </ul>
          </div>
        )}
        <button
          type="button"
          className="button primary large"
          disabled={cleanDisabled}
          onClick={() => void session.planClean()}
        >
          <SparkleIcon size={18} />
          {planning ? 'Plan Hazırlanıyor...' : `Şimdi Temizle · ${size.number} ${size.unit}`}
        </button>
        <div className="link-row">
          <button type="button" className="link" onClick={() => session.openDialog('details')}>
            Ayrıntıları İncele
          </button>
          {hasSuggestions && (
            <button type="button" className="link" onClick={() => session.openDialog('review')}>
              AppData Önerileri ({appDataSelected})
            </button>
          )}
        </div>
      </div>
    </section>
  );
}

function DoneView() {
  const session = useSession();
  const result = usePageState((state) => state.outcome.lastClean);
  const quarantine = useQuarantine();
  if (!result) return null;
  const job = list(quarantine.jobs).find((candidate) => candidate.id === result.rollbackId);
  return (
    <section className="home home-center" data-view="done">
      <div className="success-mark">
        <CheckCircleIcon size={56} />
      </div>
      <h1 className="home-title">
        {result.freedBytes > 0 ? `Harika! ${formatSize(result.freedBytes)} Alan Açıldı` : 'Temizlik Başarıyla Tamamlandı'}
      </h1>
      <p className="home-text">Gereksiz sistem kalıntıları ve önbellekler başarıyla temizlendi.</p>
      {job && job.totalBytes > 0 && (
        <p className="pill pill-accent">
          <ArchiveIcon size={14} />
          {formatSize(job.totalBytes)} veri karantinada güvende bekliyor.
        </p>
      )}
      <button type="button" className="button primary large" onClick={() => session.dismissResult()}>
        Ana Ekrana Dön
      </button>
      <button type="button" className="link" onClick={() => session.setScreen('reports')}>
        İşlem Kayıtlarını İncele
      </button>
    </section>
  );
}

function ReadyView() {
  const session = useSession();
  const rules = useRules();
  const quarantine = useQuarantine();
  const { busy, loaded, scanMode, includeAppData, ruleKeys, hasCompletedClean } = usePageState(
    (state) => ({
      busy: isBusy(state),
      loaded: state.selection.seeded,
      scanMode: state.settings.scanMode,
      includeAppData: state.settings.includeAppData,
      ruleKeys: state.selection.ruleKeys,
      hasCompletedClean: state.outcome.hasCompletedClean,
    }),
    shallowEqual,
  );
  const jobs = list(quarantine.jobs);
  // Until the rule list has arrived there is no selection to scan with.
  const startDisabled = busy || !loaded || (ruleKeys.size === 0 && !includeAppData);
  return (
    <section className="home home-ready" data-view="ready">
      <div className="mode-area">
        <div className="mode-pills" role="radiogroup" aria-label="Tarama modu">
          {scanModes.map((mode) => (
            <button
              key={mode.id}
              type="button"
              role="radio"
              aria-checked={scanMode === mode.id}
              className={`mode-pill${scanMode === mode.id ? ' active' : ''}`}
              title={mode.description}
              disabled={busy}
              onClick={() => session.setScanMode(mode.id)}
            >
              <span className="mode-label">{mode.label}</span>
              <span className="mode-description">{mode.description}</span>
            </button>
          ))}
        </div>
        {scanMode === 'custom' && (
          <div className="scope-chips">
            {scopes.map((scope) => {
              const scopeRules = rulesOfScope(rules, scope.key);
              const selected = scopeRules.filter((rule) => ruleKeys.has(rule.key)).length;
              return (
                <button
                  key={scope.key}
                  type="button"
                  className={`scope-chip${selected > 0 ? ' active' : ''}`}
                  disabled={busy}
                  onClick={() => session.openScope(scope.key)}
                >
                  {scope.chipLabel} ({selected}/{scopeRules.length})
                </button>
              );
            })}
            <button
              type="button"
              role="switch"
              aria-checked={includeAppData}
              className={`scope-chip${includeAppData ? ' active' : ''}`}
              disabled={busy}
              onClick={() => session.toggleIncludeAppData()}
            >
              {includeAppData && <CheckIcon size={13} />}
              AppData
            </button>
          </div>
        )}
      </div>
      <div className="ready-center">
        <div className="ready-mark">
          <ShieldCheckIcon size={44} />
        </div>
        <h1 className="home-title">{hasCompletedClean ? 'Sisteminiz Tertemiz ve Güvende' : 'Sisteminiz Taranmaya Hazır'}</h1>
        <p className="home-text">
          {hasCompletedClean
            ? 'Gereksiz dosyalar temizlendi. Dilediğiniz zaman yeni tarama başlatabilirsiniz.'
            : 'Gereksiz dosyalar ve uygulama önbellekleri güvenle taranacak.'}
        </p>
        <button type="button" className="button primary large" disabled={startDisabled} onClick={() => void session.analyze()}>
          Taramayı Başlat
        </button>
      </div>
      {jobs.length > 0 && (
        <p className="pill pill-muted">
          <ArchiveIcon size={14} />
          {formatSize(quarantine.totalBytes)} karantinada bekliyor
          <button type="button" className="link" onClick={() => session.setScreen('reports')}>
            Yönet
          </button>
        </p>
      )}
    </section>
  );
}
