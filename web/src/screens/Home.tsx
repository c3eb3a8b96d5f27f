import { CheckIcon, ShieldCheckIcon, SparkleIcon, ArchiveIcon, CheckCircleIcon } from '../components/icons';
import { ProgressBar, ProgressRing } from '../components/Progress';
import { circleSizeParts, formatSize } from '../format';
import { rulesOfScope, scanModes, scopes } from '../logic/scopes';
import { isRecommendedAppData, recommendedBytes, selectableAppData, storageBreakdown } from '../logic/summary';
import type { AppState } from '../state/controller';
import { useAppState, useController } from '../state/context';
import { list } from '../types';

export function Home() {
  const state = useAppState();
  if (state.activity.phase !== 'idle') return <CleaningView state={state} />;
  if (state.scanPhase === 'scanning') return <ScanningView state={state} />;
  if (state.scanPhase === 'complete' && (state.scan || state.appDataInventory)) return <CompleteView state={state} />;
  if (state.lastClean) return <DoneView state={state} />;
  return <ReadyView state={state} />;
}

const stepChips = ['Güvenlik Kontrolü', 'Dosyalar Temizleniyor', 'Doğrulanıyor'];

function CleaningView({ state }: { state: AppState }) {
  const { activity } = state;
  return (
    <section className="home home-center" data-view="cleaning">
      <ProgressRing value={state.cleanProgress} />
      <h1 className="home-title">{activity.title || 'Temizlik Uygulanıyor'}</h1>
      <p className="home-text">{activity.detail || 'Gereksiz dosyalar ve önbellekler güvenle işleniyor.'}</p>
      <div className="home-progress">
        <ProgressBar value={state.cleanProgress} />
      </div>
      <ol className="step-chips">
        {stepChips.map((label, index) => {
          const step = index + 1;
          const status = step < activity.step ? 'done' : step === activity.step ? 'current' : 'pending';
          return (
            <li key={label} className={`step-chip ${status}`}>
              {status === 'done' ? <CheckIcon size={13} /> : <span className="step-number">{step}</span>}
              {label}
            </li>
          );
        })}
      </ol>
      <p className="home-note">Kilitli ve çalışan dosyalar güvenle atlanır.</p>
    </section>
  );
}

function ScanningView({ state }: { state: AppState }) {
  const controller = useController();
  const p = state.scanProgress;
  const line =
    p < 34
      ? 'Windows geçici dosyaları inceleniyor'
      : p < 68
        ? 'Tarayıcı ve uygulama önbellekleri inceleniyor'
        : state.includeAppData
          ? 'AppData ve kaldırılmış uygulama izleri kontrol ediliyor'
          : 'Tarama sonuçları hazırlanıyor';
  return (
    <section className="home home-center" data-view="scanning">
      <ProgressRing value={p} />
      <h1 className="home-title">Bilgisayarınız İnceleniyor</h1>
      <p className="home-text">{line}</p>
      <div className="home-progress">
        <ProgressBar value={p} />
      </div>
      <button type="button" className="button secondary" onClick={() => void controller.cancelAnalysis()}>
        Analizi İptal Et
      </button>
    </section>
  );
}

function CompleteView({ state }: { state: AppState }) {
  const controller = useController();
  const rules = list(state.dashboard?.rules);
  const size = circleSizeParts(recommendedBytes(rules, state.scan, state.appDataInventory));
  const breakdown = storageBreakdown(state.scan, state.appDataInventory);
  const hasSuggestions = selectableAppData(state.appDataInventory).some(
    (item) => isRecommendedAppData(item.classification) || item.classification === 'review',
  );
  const cleanDisabled = state.busy || state.planning || !state.scan || state.selectedRuleKeys.size === 0;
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
          onClick={() => void controller.planClean()}
        >
          <SparkleIcon size={18} />
          {state.planning ? 'Plan Hazırlanıyor...' : `Şimdi Temizle · ${size.number} ${size.unit}`}
        </button>
        <div className="link-row">
          <button type="button" className="link" onClick={() => controller.openDialog('details', true)}>
            Ayrıntıları İncele
          </button>
          {hasSuggestions && (
            <button type="button" className="link" onClick={() => controller.openDialog('review', true)}>
              AppData Önerileri ({state.selectedAppDataItems.size})
            </button>
          )}
        </div>
      </div>
    </section>
  );
}

function DoneView({ state }: { state: AppState }) {
  const controller = useController();
  const result = state.lastClean;
  if (!result) return null;
  const job = list(state.quarantine.jobs).find((candidate) => candidate.id === result.rollbackId);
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
      <button type="button" className="button primary large" onClick={() => controller.dismissResult()}>
        Ana Ekrana Dön
      </button>
      <button type="button" className="link" onClick={() => controller.setScreen('reports')}>
        İşlem Kayıtlarını İncele
      </button>
    </section>
  );
}

function ReadyView({ state }: { state: AppState }) {
  const controller = useController();
  const rules = list(state.dashboard?.rules);
  const jobs = list(state.quarantine.jobs);
  // Until the rule list has arrived there is no selection to scan with.
  const startDisabled =
    state.busy || state.dashboard === null || (state.selectedRuleKeys.size === 0 && !state.includeAppData);
  return (
    <section className="home home-ready" data-view="ready">
      <div className="mode-area">
        <div className="mode-pills" role="radiogroup" aria-label="Tarama modu">
          {scanModes.map((mode) => (
            <button
              key={mode.id}
              type="button"
              role="radio"
              aria-checked={state.scanMode === mode.id}
              className={`mode-pill${state.scanMode === mode.id ? ' active' : ''}`}
              title={mode.description}
              disabled={state.busy}
              onClick={() => controller.setScanMode(mode.id)}
            >
              <span className="mode-label">{mode.label}</span>
              <span className="mode-description">{mode.description}</span>
            </button>
          ))}
        </div>
        {state.scanMode === 'custom' && (
          <div className="scope-chips">
            {scopes.map((scope) => {
              const scopeRules = rulesOfScope(rules, scope.key);
              const selected = scopeRules.filter((rule) => state.selectedRuleKeys.has(rule.key)).length;
              return (
                <button
                  key={scope.key}
                  type="button"
                  className={`scope-chip${selected > 0 ? ' active' : ''}`}
                  disabled={state.busy}
                  onClick={() => controller.openDialog('scope', scope.key)}
                >
                  {scope.chipLabel} ({selected}/{scopeRules.length})
                </button>
              );
            })}
            <button
              type="button"
              role="switch"
              aria-checked={state.includeAppData}
              className={`scope-chip${state.includeAppData ? ' active' : ''}`}
              disabled={state.busy}
              onClick={() => controller.toggleIncludeAppData()}
            >
              {state.includeAppData && <CheckIcon size={13} />}
              AppData
            </button>
          </div>
        )}
      </div>
      <div className="ready-center">
        <div className="ready-mark">
          <ShieldCheckIcon size={44} />
        </div>
        <h1 className="home-title">{state.hasCompletedClean ? 'Sisteminiz Tertemiz ve Güvende' : 'Sisteminiz Taranmaya Hazır'}</h1>
        <p className="home-text">
          {state.hasCompletedClean
            ? 'Gereksiz dosyalar temizlendi. Dilediğiniz zaman yeni tarama başlatabilirsiniz.'
            : 'Gereksiz dosyalar ve uygulama önbellekleri güvenle taranacak.'}
        </p>
        <button type="button" className="button primary large" disabled={startDisabled} onClick={() => void controller.analyze()}>
          Taramayı Başlat
        </button>
      </div>
      {jobs.length > 0 && (
        <p className="pill pill-muted">
          <ArchiveIcon size={14} />
          {formatSize(state.quarantine.totalBytes)} karantinada bekliyor
          <button type="button" className="link" onClick={() => controller.setScreen('reports')}>
            Yönet
          </button>
        </p>
      )}
    </section>
  );
}
