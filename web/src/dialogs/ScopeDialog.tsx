import { Dialog } from '../components/Dialog';
import { ShieldIcon } from '../components/icons';
import { riskLabel, riskTone } from '../format';
import { scanItemFate, type Fate } from '../logic/summary';
import { rulesOfScope, scopeDescription, scopes } from '../logic/scopes';
import { usePageState, useRules, useSession } from '../state/context';

const scopeFateLabels: Record<Fate, string> = {
  quarantine: 'Karantinaya taşınır, geri alınabilir',
  permanent: 'Kalıcı silinir',
  windows: 'Yalnızca boyutu gösterilir',
};

export function ScopeDialog() {
  const session = useSession();
  const scopeKey = usePageState((state) => state.dialogs.scope);
  const ruleKeys = usePageState((state) => state.selection.ruleKeys);
  const allRules = useRules();
  const scope = scopes.find((candidate) => candidate.key === scopeKey);
  if (!scope) return null;
  const rules = rulesOfScope(allRules, scope.key);
  const selected = rules.filter((rule) => ruleKeys.has(rule.key)).length;
  const allSelected = rules.length > 0 && selected === rules.length;
  const close = () => session.closeDialog('scope');
  return (
    <Dialog
      title={scope.dialogTitle}
      description={`${scopeDescription(scope, allRules)}. Hedefleri tek tek seçebilirsiniz.`}
      onClose={close}
      testId="scope"
      footer={
        <button type="button" className="button primary" onClick={close}>
          Seçimi tamamla
        </button>
      }
    >
      <label className="check-row select-all">
        <input type="checkbox" checked={allSelected} onChange={() => session.setScopeSelected(scope.key, !allSelected)} />
        Tümünü seç
        <span className="muted">
          {selected}/{rules.length} hedef seçili
        </span>
      </label>
      {rules.length === 0 ? (
        <p className="empty-line">Bu kapsam için tanımlı hedef bulunmuyor.</p>
      ) : (
        <ul className="rows scroll">
          {rules.map((rule) => (
            <li key={rule.key} className="row rule-row">
              <input
                type="checkbox"
                aria-label={`${rule.name} seç`}
                checked={ruleKeys.has(rule.key)}
                onChange={() => session.toggleRule(rule.key)}
              />
              <div className="row-main">
                <strong className="row-title">
                  {rule.name}
                  {rule.requiresAdmin && (
                    <span className="admin-mark" role="img" title="Yönetici yetkisi gerekebilir" aria-label="Yönetici yetkisi gerekebilir">
                      <ShieldIcon size={13} />
                    </span>
                  )}
                </strong>
                <span className="row-sub">
                  {rule.description} · {scopeFateLabels[scanItemFate(rule)]}
                </span>
              </div>
              <span className={`risk risk-${riskTone(rule.risk)}`}>{riskLabel(rule.risk)}</span>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
