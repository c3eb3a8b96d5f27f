import { usePage, usePageState } from '../state/context';
import { isBusy } from '../state/page';
import { CloseIcon, MaximiseIcon, MinimiseIcon, RefreshIcon, ShieldCheckIcon } from './icons';

export const appVersion = 'v1.0.0';

export function BrandName() {
  return (
    <span className="brand-name">
      Zenvora<span className="brand-accent">Tidora</span>
    </span>
  );
}

export function TitleBar() {
  const { session, window: host } = usePage();
  const busy = usePageState(isBusy);
  return (
    <header className="title-bar">
      {/* The host treats this region as the window's caption: dragging moves the window. */}
      <div className="drag-area" data-drag-region="true" onDoubleClick={() => host.toggleMaximise()}>
        <ShieldCheckIcon className="brand-mark" size={20} />
        <BrandName />
        <span className="brand-version">{appVersion}</span>
      </div>
      {/* In a window with its own caption (data-frame="native") the window controls are hidden. */}
      <div className="window-buttons">
        <button
          type="button"
          className={`icon-button${busy ? ' spinning' : ''}`}
          title="Yenile"
          aria-label="Yenile"
          disabled={busy}
          onClick={() => void session.refresh()}
        >
          <RefreshIcon size={16} />
        </button>
        <span className="divider window-control" aria-hidden="true" />
        <button type="button" className="icon-button window-control" title="Küçült" aria-label="Pencereyi küçült" onClick={() => host.minimise()}>
          <MinimiseIcon size={16} />
        </button>
        <button type="button" className="icon-button window-control" title="Büyüt" aria-label="Pencereyi büyüt" onClick={() => host.toggleMaximise()}>
          <MaximiseIcon size={14} />
        </button>
        <button type="button" className="icon-button window-control close" title="Kapat" aria-label="Uygulamayı kapat" onClick={() => host.quit()}>
          <CloseIcon size={16} />
        </button>
      </div>
    </header>
  );
}
