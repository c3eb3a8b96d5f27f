import { useId, useState, type ReactNode } from 'react';
import { plainText } from '../logic/technical';

/** A button that shows or hides the technical text below it; the plain sentence stays in front. */
export function TechnicalDisclosure({ children, onToggle }: { children: ReactNode; onToggle?: (open: boolean) => void }) {
  const [open, setOpen] = useState(false);
  const id = useId();
  return (
    <span className="tech">
      <button
        type="button"
        className="tech-toggle"
        aria-expanded={open}
        aria-controls={id}
        onClick={(event) => {
          // Inside a notice a click elsewhere closes it; this one only opens the detail.
          event.stopPropagation();
          setOpen(!open);
          onToggle?.(!open);
        }}
      >
        Teknik ayrıntı
      </button>
      <span id={id} className="tech-text" hidden={!open}>
        {children}
      </span>
    </span>
  );
}

/** A service warning or error: its plain sentence, and the service's own words behind "Teknik ayrıntı". */
export function TechnicalText({ text, onToggle }: { text: string; onToggle?: (open: boolean) => void }) {
  const { plain, technical } = plainText(text);
  return (
    <>
      {plain}
      {technical !== null && (
        <>
          {' '}
          <TechnicalDisclosure onToggle={onToggle}>{technical}</TechnicalDisclosure>
        </>
      )}
    </>
  );
}
