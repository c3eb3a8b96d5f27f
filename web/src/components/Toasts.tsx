import { useEffect } from 'react';
import { usePageState, useSession } from '../state/context';
import { dialogOpen, useDialogOpen } from './Dialog';
import { AlertIcon, CheckCircleIcon, CloseIcon, InfoIcon, XCircleIcon } from './icons';
import { TechnicalText } from './TechnicalText';

const toneIcons = { success: CheckCircleIcon, info: InfoIcon, warning: AlertIcon, error: XCircleIcon };

// The notices stand in the lower right corner, above the bottom bar and clear of the screens' headings. While a
// dialog is open they move to the bottom left corner, over the footer's note, so they cover neither the dialog's
// title nor its buttons (footers keep those at the right).
// Escape closes the newest notice while no dialog is open (there Escape is the dialog's), or the one in focus.
export function Toasts() {
  const toasts = usePageState((state) => state.toasts);
  const session = useSession();
  const overDialog = useDialogOpen();
  const newest = toasts.at(-1);

  useEffect(() => {
    if (!newest) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || dialogOpen()) return;
      const focused = (document.activeElement as HTMLElement | null)?.closest<HTMLElement>('[data-toast-id]');
      event.preventDefault();
      session.dismissToast(focused ? Number(focused.dataset.toastId) : newest.id);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [newest, session]);

  return (
    <div className={`toasts${overDialog ? ' over-dialog' : ''}`} role="region" aria-label="Bildirimler" aria-live="polite">
      {toasts.map((toast) => {
        const Icon = toneIcons[toast.tone];
        return (
          <div
            key={toast.id}
            className={`toast toast-${toast.tone}`}
            role={toast.tone === 'error' || toast.tone === 'warning' ? 'alert' : 'status'}
            data-toast-id={toast.id}
            onClick={() => session.dismissToast(toast.id)}
          >
            <Icon size={18} className="toast-icon" />
            <div className="toast-text">
              <div className="toast-title">
                <TechnicalText text={toast.title} onToggle={() => session.holdToast(toast.id)} />
              </div>
              {toast.description && (
                <div className="toast-description">
                  <TechnicalText text={toast.description} onToggle={() => session.holdToast(toast.id)} />
                </div>
              )}
            </div>
            <button type="button" className="toast-close" aria-label="Bildirimi kapat" title="Kapat (Esc)">
              <CloseIcon size={14} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
