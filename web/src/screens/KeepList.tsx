import { useState, type FormEvent } from 'react';
import { ArchiveIcon, FolderIcon, ShieldCheckIcon, ShieldIcon, TrashIcon } from '../components/icons';
import { keepKindLabels } from '../logic/keep';
import { useKeepList, useRules, useSession } from '../state/context';
import type { KeepEntry, KeepKind } from '../types';

const kinds: KeepKind[] = ['folder', 'files', 'rule'];

const placeholders: Record<Exclude<KeepKind, 'rule'>, string> = {
  folder: 'C:\\Users\\Ad\\Projeler',
  files: '*.psd veya C:\\Projeler\\*.log',
};

const hints: Record<KeepKind, string> = {
  folder: 'Klasörün kendisi ve içindeki her şey korunur.',
  files: 'Adı desene uyan dosyalar korunur: her klasörde (*.psd) ya da yalnızca bir klasörde ve altında.',
  rule: 'Kuralın hiçbir hedefi temizlenmez.',
};

function KindIcon({ kind }: { kind: KeepKind }) {
  if (kind === 'folder') return <FolderIcon size={16} />;
  if (kind === 'files') return <ArchiveIcon size={16} />;
  return <ShieldIcon size={16} />;
}

/** The keep list on the settings screen: what the service never cleans, with a form to add to it. */
export function KeepList() {
  const session = useSession();
  const rules = useRules();
  const { entries, loaded, error: loadError } = useKeepList();
  const [kind, setKind] = useState<KeepKind>('folder');
  const [value, setValue] = useState('');
  const [ruleKey, setRuleKey] = useState('');
  const [error, setError] = useState<string | undefined>();
  const [busy, setBusy] = useState(false);
  const ruleName = (key: string) => rules.find((rule) => rule.key === key)?.name ?? key;
  const chosenRule = ruleKey || rules[0]?.key || '';
  const entry: KeepEntry = { kind, value: kind === 'rule' ? chosenRule : value.trim() };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (entry.value === '' || busy) return;
    setBusy(true);
    const refused = await session.addKeepEntry(entry);
    setBusy(false);
    setError(refused);
    if (refused === undefined && kind !== 'rule') setValue('');
  };

  return (
    <section className="keep-section" aria-labelledby="keep-title">
      <header className="screen-header">
        <div>
          <h2 id="keep-title">
            <ShieldCheckIcon size={20} /> Koruma Listesi
          </h2>
          <p>Buradakiler hiçbir temizlikte silinmez ya da karantinaya taşınmaz; analizde “Korunuyor” olarak görünür ve toplama girmez.</p>
        </div>
      </header>
      <form className="keep-form" onSubmit={submit}>
        <div className="keep-kinds" role="radiogroup" aria-label="Korunacak öğenin türü">
          {kinds.map((option) => (
            <button
              key={option}
              type="button"
              role="radio"
              aria-checked={kind === option}
              className={`keep-kind${kind === option ? ' active' : ''}`}
              onClick={() => {
                setKind(option);
                setError(undefined);
              }}
            >
              {keepKindLabels[option]}
            </button>
          ))}
        </div>
        {kind === 'rule' ? (
          <select
            className="keep-input"
            aria-label="Korunacak kural"
            value={chosenRule}
            onChange={(event) => setRuleKey(event.target.value)}
          >
            {rules.map((rule) => (
              <option key={rule.key} value={rule.key}>
                {rule.name}
              </option>
            ))}
          </select>
        ) : (
          <input
            className="keep-input"
            aria-label={kind === 'folder' ? 'Korunacak klasörün yolu' : 'Korunacak dosyaların deseni'}
            placeholder={placeholders[kind]}
            value={value}
            spellCheck={false}
            onChange={(event) => {
              setValue(event.target.value);
              setError(undefined);
            }}
          />
        )}
        <button type="submit" className="button primary small" disabled={entry.value === '' || busy}>
          Listeye ekle
        </button>
      </form>
      <p className={`keep-hint${error ? ' error' : ''}`} role={error ? 'alert' : undefined}>
        {error ?? hints[kind]}
      </p>
      {loadError !== undefined ? (
        <p className="empty-line" role="alert">
          Koruma listesi okunamadı: {loadError}
        </p>
      ) : !loaded ? (
        <p className="empty-line">Koruma listesi okunuyor…</p>
      ) : entries.length === 0 ? (
        <p className="empty-line">Koruma listesi boş. Ayrıntılar penceresindeki “Koru” düğmesiyle de ekleyebilirsiniz.</p>
      ) : (
        <ul className="rows scroll keep-rows" aria-label="Korunanlar">
          {entries.map((kept) => (
            <li key={`${kept.kind}-${kept.value}`} className="row">
              <KindIcon kind={kept.kind} />
              <div className="row-main" title={kept.value}>
                <span className="row-title">{kept.kind === 'rule' ? ruleName(kept.value) : kept.value}</span>
                <span className="row-sub">{keepKindLabels[kept.kind]}</span>
              </div>
              <button
                type="button"
                className="button secondary small"
                aria-label={`${kept.kind === 'rule' ? ruleName(kept.value) : kept.value} korumasını kaldır`}
                onClick={() => void session.removeKeepEntry(kept)}
              >
                <TrashIcon size={14} /> Kaldır
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
