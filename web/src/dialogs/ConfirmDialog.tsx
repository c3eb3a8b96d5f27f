import { Dialog } from '../components/Dialog';
import { AlertIcon } from '../components/icons';
import { usePageState, useSession } from '../state/context';

/** Confirm labels that name a deletion make the dialog destructive. */
export function isDestructiveLabel(label: string): boolean {
  const lower = label.toLocaleLowerCase('tr-TR');
  return ['sil', 'temizle', 'boşalt'].some((word) => lower.includes(word));
}

export function ConfirmDialog() {
  const request = usePageState((state) => state.dialogs.confirm);
  const session = useSession();
  if (!request) return null;
  const destructive = isDestructiveLabel(request.confirmLabel);
  return (
    <Dialog
      title={request.title}
      description={request.description}
      size="small"
      tone={destructive ? 'destructive' : 'default'}
      icon={<AlertIcon size={20} />}
      onClose={() => session.closeDialog('confirm')}
      testId="confirm"
      footer={
        <>
          <button type="button" className="button secondary" onClick={() => session.closeDialog('confirm')}>
            Vazgeç
          </button>
          <button type="button" className={`button ${destructive ? 'destructive' : 'primary'}`} onClick={() => void session.confirm()}>
            {request.confirmLabel}
          </button>
        </>
      }
    >
      <p className="summary">{request.summary}</p>
    </Dialog>
  );
}
