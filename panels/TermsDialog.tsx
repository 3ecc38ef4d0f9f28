// The terms and privacy dialog: modal over the whole window, closed by its
// close button, Escape or a click on the backdrop. It remembers the control
// that had the focus, takes the focus while open and gives it back on closing.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { Icon } from '../app/icons';
import { Logo } from '../app/Logo';
import { TERMS_DATE_LINE, TERMS_SECTIONS, TERMS_TITLE, type TermsLine } from './terms';

export interface TermsDialogProps {
  onClose(): void;
}

function Line({ line }: { line: TermsLine }) {
  return (
    <>
      {line.map((run) =>
        typeof run === 'string' ? run : 'b' in run ? <strong>{run.b}</strong> : <em>{run.em}</em>,
      )}
    </>
  );
}

export function TermsDialog({ onClose }: TermsDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // A press that starts inside the box and ends on the backdrop is not a backdrop click.
  const downOnBackdrop = useRef(false);

  useLayoutEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    box.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        closeRef.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      if (previous?.isConnected) previous.focus();
    };
  }, []);

  return (
    <div
      class="dialog-backdrop"
      onPointerDown={(event) => {
        downOnBackdrop.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget && downOnBackdrop.current) onClose();
      }}
    >
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="terms-title" tabIndex={-1} ref={box}>
        <header class="dialog-header">
          <Logo size={34} />
          <h2 id="terms-title" class="dialog-title">
            {TERMS_TITLE}
          </h2>
          <button type="button" class="icon-btn" aria-label="Đóng" title="Đóng" onClick={onClose}>
            <Icon name="close" />
          </button>
        </header>
        <div class="dialog-body">
          <p class="faint small">{TERMS_DATE_LINE}</p>
          {TERMS_SECTIONS.map((section) => (
            <section class="terms-section">
              <h3 class="section-heading">{section.heading}</h3>
              {section.kind === 'paragraph' ? (
                section.lines.map((line) => (
                  <p>
                    <Line line={line} />
                  </p>
                ))
              ) : (
                <ul>
                  {section.lines.map((line) => (
                    <li>
                      <Line line={line} />
                    </li>
                  ))}
                </ul>
              )}
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}
