import { useId, useState, type ReactNode } from 'react';
import { plainText } from '../logic/technical';

/** A button that shows or hides the technical text below it; the plain sentence stays in front. */
export function TechnicalDisclosure({ children, onToggle }: { children: ReactNode; onToggle?: (open: boolean) => void }) {
  const [open, setOpen] = useState(false);
  const id = useId();
  return (
    // Inside a notice a click closes it; a click on the detail or its button (to read or copy it) does not.
    <span className="tech" onClick={(event) => event.stopPropagation()}>
      <button
        type="button"
        className="tech-toggle"
        aria-expanded={open}
        aria-controls={id}
        onClick={() => {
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
