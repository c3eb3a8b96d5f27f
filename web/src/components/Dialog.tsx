import { useEffect, useId, useRef, useSyncExternalStore, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

// Modal dialogs over a dimmed backdrop. Open dialogs form a stack: Escape and
// backdrop clicks reach only the topmost one, and only the topmost one keeps
// Tab and Shift+Tab inside itself.

interface StackEntry {
  id: string;
  panel: () => HTMLElement | null;
  close: () => void;
  closable: () => boolean;
}

const stack: StackEntry[] = [];
const stackListeners = new Set<() => void>();

function stackChanged(): void {
  for (const listener of stackListeners) listener();
}

/** Whether any dialog is open; re-renders the caller when one opens or the last one closes. */
export function useDialogOpen(): boolean {
  return useSyncExternalStore(
    (listener) => {
      stackListeners.add(listener);
      return () => stackListeners.delete(listener);
    },
    () => stack.length > 0,
  );
}

export function dialogOpen(): boolean {
  return stack.length > 0;
}

const focusableSelector = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'summary',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusableSelector)].filter(
    (element) => !element.closest('[inert]') && element.getClientRects().length > 0,
  );
}

function top(): StackEntry | undefined {
  return stack[stack.length - 1];
}

function onKeyDown(event: KeyboardEvent): void {
  const entry = top();
  if (!entry) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    if (entry.closable()) entry.close();
    return;
  }
  if (event.key !== 'Tab') return;
  const panel = entry.panel();
  if (!panel) return;
  const items = focusables(panel);
  if (items.length === 0) {
    event.preventDefault();
    panel.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement as HTMLElement | null;
  const inside = active !== null && panel.contains(active);
  if (event.shiftKey && (!inside || active === first || active === panel)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

function onFocusIn(event: FocusEvent): void {
  // Focus that escapes the top dialog (a click on the title bar, a script) is pulled back.
  const panel = top()?.panel();
  const target = event.target as Node | null;
  if (panel && target && !panel.contains(target)) {
    (focusables(panel)[0] ?? panel).focus();
  }
}

function register(entry: StackEntry): () => void {
  if (stack.length === 0) {
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('focusin', onFocusIn);
  }
  stack.push(entry);
  stackChanged();
  return () => {
    const index = stack.indexOf(entry);
    if (index >= 0) stack.splice(index, 1);
    if (stack.length === 0) {
      document.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('focusin', onFocusIn);
    }
    stackChanged();
  };
}

export interface DialogProps {
  title: ReactNode;
  description?: ReactNode;
  onClose: () => void;
  /** While true, neither Escape nor the backdrop closes the dialog. */
  closeDisabled?: boolean;
  size?: 'small' | 'medium' | 'large';
  icon?: ReactNode;
  tone?: 'default' | 'destructive';
  footer?: ReactNode;
  children?: ReactNode;
  testId?: string;
}

export function Dialog({
  title,
  description,
  onClose,
  closeDisabled = false,
  size = 'medium',
  icon,
  tone = 'default',
  footer,
  children,
  testId,
}: DialogProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  const closeRef = useRef(onClose);
  const disabledRef = useRef(closeDisabled);
  closeRef.current = onClose;
  disabledRef.current = closeDisabled;

  useEffect(() => {
    const returnTo = document.activeElement as HTMLElement | null;
    const unregister = register({
      id: titleId,
      panel: () => panelRef.current,
      close: () => closeRef.current(),
      closable: () => !disabledRef.current,
    });
    const panel = panelRef.current;
    if (panel) (focusables(panel)[0] ?? panel).focus();
    return () => {
      unregister();
      // Give focus back to what opened the dialog, unless another dialog is now on top.
      const below = top()?.panel() ?? null;
      if (returnTo && document.contains(returnTo) && (below === null || below.contains(returnTo))) returnTo.focus();
      else below?.focus();
    };
  }, [titleId]);

  return createPortal(
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && top()?.id === titleId && !disabledRef.current) onClose();
      }}
    >
      <div
        ref={panelRef}
        className={`dialog dialog-${size} dialog-tone-${tone}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={description ? descriptionId : undefined}
        tabIndex={-1}
        data-testid={testId}
      >
        {/* Plain boxes, not header and footer: those would repeat the window's banner and contentinfo landmarks. */}
        <div className="dialog-header">
          {icon && <span className="dialog-icon">{icon}</span>}
          <div>
            <h2 id={titleId}>{title}</h2>
            {description && <p id={descriptionId}>{description}</p>}
          </div>
        </div>
        <div className="dialog-body">{children}</div>
        {footer && <div className="dialog-footer">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
