import { useState } from 'react';
import { TechnicalText } from '../components/TechnicalText';
import { ArchiveIcon, HistoryIcon, ShieldCheckIcon } from '../components/icons';
import { SearchBox } from '../components/SearchBox';
import { formatCount, formatDate, formatSize } from '../format';
import { changedSomething } from '../logic/results';
import { historyOperations, historyStatus, rollbackLabel, searchHistory } from '../logic/summary';
import { useHistory, usePageState, useQuarantine, useSession } from '../state/context';
import { currentActivity, isBusy } from '../state/page';
import { list, type CleanHistoryEntry, type QuarantineInventory } from '../types';
import { Tile } from '../components/Tile';

type Tab = 'quarantine' | 'history';

export function Reports() {
  const busy = usePageState(isBusy);
  const lastClean = usePageState((state) => state.outcome.lastClean);
  const history = useHistory();
  const quarantine = useQuarantine();
  const [tab, setTab] = useState<Tab>('quarantine');
  const jobs = list(quarantine.jobs);
  const historyFreed = history.reduce((sum, row) => sum + row.freedBytes, 0);
  const gained = historyFreed > 0 ? historyFreed : (lastClean?.freedBytes ?? 0);
  const lastStatus = lastClean
    ? lastClean.ok && !lastClean.partial
      ? 'Başarılı'
      : changedSomething(lastClean)
        ? 'Kısmi Hata'
        : 'Başarısız'
    : history.length > 0
      ? historyStatus(history[0]).label
      : 'Kayıt yok';

  return (
    <section className="reports" data-view="reports">
      <header className="screen-header">
        <div>
          <h1>Rapor ve Karantina</h1>
          <p>İşlem kayıtları ve geri alma merkezi</p>
        </div>
        {busy && <BusyLine />}
      </header>
      <div className="tiles">
        <Tile label="Kazanılan Alan">{formatSize(gained)}</Tile>
        <Tile label="Karantinada Bekleyen">{formatSize(quarantine.totalBytes)}</Tile>
        <Tile label="Son İşlem Durumu">{lastStatus}</Tile>
      </div>
      <div className="tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'quarantine'}
          className={`tab${tab === 'quarantine' ? ' active' : ''}`}
          onClick={() => setTab('quarantine')}
        >
          <ArchiveIcon size={15} />
          Karantina Merkezi
          {jobs.length > 0 && <span className="badge">{formatCount(jobs.length)}</span>}
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'history'}
          className={`tab${tab === 'history' ? ' active' : ''}`}
          onClick={() => setTab('history')}
        >
          <HistoryIcon size={15} />
          İşlem Geçmişi ({formatCount(history.length)})
        </button>
      </div>
      <div className="tab-panel" role="tabpanel">
        {tab === 'quarantine' ? (
          <QuarantineTab busy={busy} quarantine={quarantine} />
        ) : (
          <HistoryTab busy={busy} rows={history} quarantine={quarantine} />
        )}
      </div>
    </section>
  );
}

function BusyLine() {
  const text = usePageState((state) => currentActivity(state)?.title || state.statusLine || 'İşlem sürüyor...');
  return (
    <p className="busy-line" role="status">
      <span className="spinner" aria-hidden="true" />
      {/[.!?…]$/.test(text) ? text : `${text}.`} Lütfen bekleyin.
    </p>
  );
}

/**
 * Restore and purge of one quarantine job, as the list and the history table
 * offer them. A job whose record cannot be read (an orphan) cannot be restored:
 * it offers only the deletion for good, behind its own confirmation.
 */
function JobActions({ busy, jobId, purgeLabel, orphan }: { busy: boolean; jobId: string; purgeLabel: string; orphan: boolean }) {
  const session = useSession();
  if (orphan) {
    return (
      <div className="row-actions">
        <button
          type="button"
          className="button small destructive-outline"
          disabled={busy}
          onClick={() => session.requestPurgeOrphan(jobId)}
        >
          Kalıcı olarak sil
        </button>
      </div>
    );
  }
  return (
    <div className="row-actions">
      <button type="button" className="button small" disabled={busy} onClick={() => void session.restore(jobId)}>
        Geri al
      </button>
      <button
        type="button"
        className="button small destructive-outline"
        disabled={busy}
        onClick={() => session.requestPurge(jobId)}
      >
        {purgeLabel}
      </button>
    </div>
  );
}

function QuarantineTab({ busy, quarantine }: { busy: boolean; quarantine: QuarantineInventory }) {
  const session = useSession();
  const [expanded, setExpanded] = useState(false);
  const jobs = list(quarantine.jobs);
  if (jobs.length === 0) {
    return (
      <div className="empty">
        <ShieldCheckIcon size={32} />
        <strong>Karantinada bekleyen dosya yok</strong>
        <p>Geri alınabilecek veya boşaltılacak karantina kaydı yok.</p>
      </div>
    );
  }
  const files = jobs.reduce((sum, job) => sum + job.totalFiles, 0);
  return (
    <div className="panel-content">
      <div className="banner">
        <div>
          <strong>Karantinada Bekleyen Veriler</strong>
          <span className="banner-total">{formatSize(quarantine.totalBytes)}</span>
          <p>
            {formatCount(jobs.length)} kayıt · {formatCount(files)} dosya diskte bekletiliyor.
          </p>
        </div>
        <button type="button" className="button destructive" disabled={busy} onClick={() => session.requestPurgeAll()}>
          Karantinayı Temizle
        </button>
      </div>
      <label className="check-row">
        <input type="checkbox" checked={expanded} onChange={(event) => setExpanded(event.target.checked)} />
        Karantinadaki dosyaları tek tek göster ({formatCount(jobs.length)} kayıt)
        {expanded && <span className="hint">Kayıtları ayrı ayrı geri alabilir veya boşaltabilirsiniz</span>}
      </label>
      {expanded ? (
        <ul className="rows scroll">
          {jobs.map((job) => (
            <li key={job.id} className="row">
              <div className="row-main">
                <strong className="row-title">{list(job.targetNames).join(', ') || 'Karantina kaydı'}</strong>
                <span className="row-sub">
                  {formatDate(job.createdAt)} · {formatCount(job.totalFiles)} dosya
                </span>
              </div>
              <span className="row-size">{formatSize(job.totalBytes)}</span>
              <span className="status-badge">{job.orphan ? 'Kaydı bozuk' : 'Beklemede'}</span>
              <JobActions busy={busy} jobId={job.id} purgeLabel="Alanı boşalt" orphan={job.orphan} />
            </li>
          ))}
        </ul>
      ) : (
        <div className="note-card">
          <ShieldCheckIcon size={22} />
          <div>
            <strong>Karantina Koruması Aktif</strong>
            <p>
              Karantinaya taşınan dosyalar silinmedi; geri alınabilirler ve diskte yer kaplarlar. Alanı açmak için yukarıdaki{' '}
              <b>Karantinayı Temizle</b> düğmesini kullanabilir veya kayıtları tek tek gösterebilirsiniz.
            </p>
          </div>
        </div>
      )}
    </div>
  );
}

function HistoryTab({ busy, rows, quarantine }: { busy: boolean; rows: CleanHistoryEntry[]; quarantine: QuarantineInventory }) {
  const session = useSession();
  const [expanded, setExpanded] = useState(false);
  const [query, setQuery] = useState('');
  if (rows.length === 0) {
    return (
      <div className="empty">
        <HistoryIcon size={32} />
        <strong>Temizlik geçmişi bulunmuyor</strong>
        <p>Yapılan temizlik işlemleri tamamlandığında rapor kayıtları burada listelenir.</p>
      </div>
    );
  }
  const total = rows.reduce((sum, row) => sum + row.freedBytes, 0);
  const orphanById = new Map(list(quarantine.jobs).map((job) => [job.id, job.orphan]));
  const shown = searchHistory(rows, query);
  return (
    <div className="panel-content">
      <div className="banner">
        <div>
          <strong>Temizlik Rapor Kayıtları</strong>
          <span className="banner-total">{formatCount(rows.length)} kayıt</span>
          <p>Şimdiye kadar toplam {formatSize(total)} alan kazanıldı.</p>
        </div>
        <button type="button" className="button destructive" disabled={busy} onClick={() => session.requestClearHistory()}>
          Geçmişi Temizle
        </button>
      </div>
      <div className="check-line">
        <label className="check-row">
          <input type="checkbox" checked={expanded} onChange={(event) => setExpanded(event.target.checked)} />
          İşlem geçmişi tablosunu göster ({formatCount(rows.length)} işlem)
        </label>
        {expanded && (
          <SearchBox label="Geçmişte ara..." value={query} onChange={setQuery} />
        )}
      </div>
      {expanded ? (
        <div className="table-wrap scroll">
          <table className="history-table">
            <thead>
              <tr>
                <th>Tür</th>
                <th>Tarih</th>
                <th>Kazanım</th>
                <th>Karantina</th>
                <th>Dosya</th>
                <th>Durum</th>
                <th>İşlem</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((row) => (
                <tr key={row.id}>
                  <td data-label="Tür" className="history-kind">
                    <HistoryKindCell row={row} />
                  </td>
                  <td data-label="Tarih">{formatDate(row.cleanedAt)}</td>
                  <td data-label="Kazanım">{formatSize(row.freedBytes)}</td>
                  <td data-label="Karantina">{formatSize(row.quarantinedBytes)}</td>
                  <td data-label="Dosya">{formatCount(row.deletedFiles)}</td>
                  <td data-label="Durum">
                    <HistoryStatusCell row={row} />
                  </td>
                  <td data-label="İşlem">
                    {row.rollbackId && orphanById.has(row.rollbackId) ? (
                      <>
                        {row.rollbackState === 'partly_restored' && <span className="muted">{rollbackLabel(row)}</span>}
                        <JobActions
                          busy={busy}
                          jobId={row.rollbackId}
                          purgeLabel="Boşalt"
                          orphan={orphanById.get(row.rollbackId) === true}
                        />
                      </>
                    ) : (
                      <span className="muted">{row.rollbackState === 'held' ? '—' : rollbackLabel(row)}</span>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          {shown.length === 0 && (
            <p className="empty-line">
              {query.trim() !== '' ? 'Aramaya uygun geçmiş kaydı bulunamadı.' : 'Henüz temizlik geçmişi kaydı bulunmuyor.'}
            </p>
          )}
        </div>
      ) : (
        <div className="note-card">
          <HistoryIcon size={22} />
          <div>
            <strong>{formatCount(rows.length)} Temizlik Kaydı Bulunuyor</strong>
            <p>
              Önceki temizliklerin dökümü için yukarıdaki <b>İşlem geçmişi tablosunu göster</b> kutucuğunu işaretleyin.
            </p>
          </div>
        </div>
      )}
    </div>
  );
}

/** What the row stands for: the clean, and a later restore or purge of its quarantine job with its date. */
function HistoryKindCell({ row }: { row: CleanHistoryEntry }) {
  const [clean, ...later] = historyOperations(row);
  return (
    <>
      <span className="history-kind-main">{clean.label}</span>
      {later.map((operation) => (
        <span key={operation.kind} className="history-kind-later">
          ardından {operation.label.toLocaleLowerCase('tr-TR')}
          {operation.at && ` · ${formatDate(operation.at)}`}
        </span>
      ))}
    </>
  );
}

/** How the clean went, with its reasons one click away. */
function HistoryStatusCell({ row }: { row: CleanHistoryEntry }) {
  const status = historyStatus(row);
  const reasons = list(row.warnings);
  const tone = status.kind === 'success' ? 'text-green' : status.kind === 'partial' ? 'text-amber' : 'text-red';
  if (reasons.length === 0) return <span className={tone}>{status.label}</span>;
  return (
    <details className="history-reasons">
      <summary className={tone}>{status.label}</summary>
      <ul>
        {reasons.map((reason) => (
          <li key={reason}>
            <TechnicalText text={reason} />
          </li>
        ))}
      </ul>
    </details>
  );
}
