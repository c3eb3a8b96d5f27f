import { usePageState, useSession } from '../state/context';
import { AlertIcon, CheckCircleIcon, InfoIcon, XCircleIcon } from './icons';

const toneIcons = { success: CheckCircleIcon, info: InfoIcon, warning: AlertIcon, error: XCircleIcon };

export function Toasts() {
  const toasts = usePageState((state) => state.toasts);
  const session = useSession();
  return (
    <div className="toasts" role="region" aria-label="Bildirimler">
      {toasts.map((toast) => {
        const Icon = toneIcons[toast.tone];
        return (
          <div
            key={toast.id}
            className={`toast toast-${toast.tone}`}
            role={toast.tone === 'error' || toast.tone === 'warning' ? 'alert' : 'status'}
            onClick={() => session.dismissToast(toast.id)}
          >
            <Icon size={18} className="toast-icon" />
            <div>
              <div className="toast-title">{toast.title}</div>
              {toast.description && <div className="toast-description">{toast.description}</div>}
            </div>
          </div>
        );
      })}
    </div>
  );
}
