import { Dialog } from '../components/Dialog';
import { Row } from '../components/Row';
import { TechnicalText } from '../components/TechnicalText';
import { formatCount } from '../format';
import { usePageState, useSession } from '../state/context';
import { list, type ActionResult } from '../types';

type Done = 'quarantined' | 'deleted' | 'untouched';

/** What the clean did with one target, from its own counts: moved into quarantine, deleted for good, or nothing. */
export function actionDone(action: ActionResult): Done {
  if (action.quarantinedBytes > 0 || (action.reversible && action.deletedFiles > 0)) return 'quarantined';
  if (action.freedBytes > 0 || action.deletedFiles > 0) return 'deleted';
  return 'untouched';
}

const doneLabels: Record<Done, string> = {
  quarantined: 'Karantinada',
  deleted: 'Kalıcı silindi',
  untouched: 'Dokunulmadı',
};

/** Every target of the shown clean, with the clean's own report of it. */
export function ResultDialog() {
  const session = useSession();
  const result = usePageState((state) => state.outcome.lastClean);
  const close = () => session.closeDialog('result');
  const actions = list(result?.actions);
  return (
    <Dialog
      title="Temizlik sonucu"
      description="Her hedefe ne yapıldığı, temizliğin kendi raporuyla."
      size="large"
      onClose={close}
      testId="result"
      footer={
        <button type="button" className="button primary" onClick={close}>
          Kapat
        </button>
      }
    >
      {actions.length === 0 ? (
        <p className="empty-line">Bu temizlik hiçbir hedefe ulaşmadı.</p>
      ) : (
        <ul className="rows scroll result-rows" aria-label="Hedefler ve sonuçları" tabIndex={0}>
          {actions.map((action, index) => {
            const done = actionDone(action);
            return (
              <Row
                key={`${action.name}-${index}`}
                name={action.name}
                sub={
                  <>
                    {action.message ? <TechnicalText text={action.message} /> : `${formatCount(action.deletedFiles)} dosya`}
                    {action.failed > 0 && ` · ${formatCount(action.failed)} hata`}
                  </>
                }
                bytes={done === 'quarantined' ? action.quarantinedBytes : action.freedBytes}
              >
                <span className={`status-badge done-${done}`}>{doneLabels[done]}</span>
              </Row>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}
