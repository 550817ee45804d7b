import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { CSSProperties, ReactNode } from 'react';
import { Check, ChevronLeft, ChevronRight, GraduationCap, X } from 'lucide-react';
import {
  TUTORIAL_STORAGE_KEY,
  clampStep,
  parseProgress,
  spotlightRect,
  spotlightScroll,
  trapTab,
} from '../lib/tutorialLogic';
import type { Rect } from '../lib/tutorialLogic';
import type { PageName } from '../config';
import { systemName } from '../lib/system';
import { tutorialSteps } from './tutorialSteps';

function readStoredProgress(): number[] {
  try {
    return parseProgress(window.localStorage.getItem(TUTORIAL_STORAGE_KEY));
  } catch {
    return [];
  }
}

function findTarget(target: string): HTMLElement | null {
  for (const element of document.querySelectorAll<HTMLElement>('[data-tour]')) {
    if (element.getAttribute('data-tour') === target) return element;
  }
  return null;
}

// The panel's top in the viewport where its entry slide ends: its box less the slide's offset
// at this moment, so that nothing is placed against a panel that is still moving up.
function restingTop(panel: HTMLElement): number {
  const matrix = /^matrix\((.*)\)$/.exec(getComputedStyle(panel).transform);
  const slide = matrix ? Number(matrix[1].split(',')[5]) || 0 : 0;
  return panel.getBoundingClientRect().top - slide;
}

const INERT_REGIONS = ['.titlebar', '.sidebar', 'main'];

export interface TutorialController {
  start(): void;
  // The tutorial is open: the page leaves room at its end to bring any target above the panel.
  open: boolean;
  overlay: ReactNode;
}

/** The guided walkthrough: its state, its stored progress and its overlay. */
export function useTutorial(navigate: (page: PageName) => void): TutorialController {
  const steps = useMemo(() => tutorialSteps(systemName()), []);
  const [current, setCurrent] = useState<number | null>(null);
  const [completed, setCompleted] = useState<number[]>(readStoredProgress);

  useEffect(() => {
    try {
      window.localStorage.setItem(TUTORIAL_STORAGE_KEY, JSON.stringify(completed));
    } catch {
      // Progress that cannot be stored only costs the badges after a restart.
    }
  }, [completed]);

  const goTo = useCallback(
    (index: number) => {
      const step = clampStep(index);
      navigate(steps[step].page);
      setCurrent(step);
    },
    [navigate, steps],
  );

  const start = useCallback(() => {
    setCompleted([]);
    goTo(0);
  }, [goTo]);

  const close = useCallback(() => setCurrent(null), []);

  const next = useCallback(() => {
    if (current === null) return;
    setCompleted((list) => (list.includes(current) ? list : [...list, current]));
    if (current >= steps.length - 1) close();
    else goTo(current + 1);
  }, [current, steps.length, close, goTo]);

  const overlay =
    current === null ? null : (
      <TutorialOverlay
        steps={steps}
        current={current}
        completed={completed}
        goTo={goTo}
        next={next}
        close={close}
      />
    );
  return { start, open: current !== null, overlay };
}

type OverlayProps = {
  steps: ReturnType<typeof tutorialSteps>;
  current: number;
  completed: number[];
  goTo: (index: number) => void;
  next: () => void;
  close: () => void;
};

function TutorialOverlay({ steps, current, completed, goTo, next, close }: OverlayProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const stepListRef = useRef<HTMLElement>(null);
  const closeRef = useRef(close);
  closeRef.current = close;
  const [spot, setSpot] = useState<Rect | null>(null);
  const step = steps[current];
  const last = current === steps.length - 1;

  // Once per opening: make the rest of the page inert, hold the focus in the panel, and give
  // everything back on closing.
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const regions = INERT_REGIONS.flatMap((selector) =>
      Array.from(document.querySelectorAll<HTMLElement>(selector)),
    ).map((element) => ({ element, inert: element.inert }));
    for (const { element } of regions) element.inert = true;
    panelRef.current?.focus({ preventScroll: true });

    const onKey = (event: KeyboardEvent) => {
      const panel = panelRef.current;
      if (!panel) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        closeRef.current();
        return;
      }
      if (event.key !== 'Tab') return;
      const buttons = Array.from(panel.querySelectorAll<HTMLButtonElement>('button')).filter(
        (button) => !button.disabled,
      );
      const active = document.activeElement as HTMLElement | null;
      const to = trapTab<HTMLElement>(buttons, active, panel, event.shiftKey);
      if (to) {
        event.preventDefault();
        to.focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      for (const { element, inert } of regions) element.inert = inert;
      if (before && before.isConnected) {
        before.focus({ preventScroll: true });
      } else {
        document
          .querySelector<HTMLElement>('.sidebar nav [aria-current="page"]')
          ?.focus({ preventScroll: true });
      }
    };
  }, []);

  // The spotlight follows the step's target; scroll and size changes move it at most once per
  // animation frame. A passive effect, so that the frame's scroll to the top of a newly shown
  // page has happened before the first frame scrolls the target into place.
  useEffect(() => {
    const target = findTarget(step.target);
    if (!target) {
      setSpot(null);
      return;
    }
    // Two frame slots: placing the rectangle, and scrolling the target into place (then placing
    // it); a newer request of the same kind replaces a pending one.
    const frames = { place: 0, scroll: 0 };
    const place = () => {
      const box = target.getBoundingClientRect();
      const panelTop = panelRef.current ? restingTop(panelRef.current) : null;
      setSpot(
        spotlightRect({ top: box.top, left: box.left, width: box.width, height: box.height }, panelTop),
      );
    };
    const schedule = (slot: 'place' | 'scroll', work: () => void) => {
      if (frames[slot]) cancelAnimationFrame(frames[slot]);
      frames[slot] = requestAnimationFrame(() => {
        frames[slot] = 0;
        work();
      });
    };
    const scrollToTarget = () => {
      if (!target.closest('.sidebar')) {
        const box = target.getBoundingClientRect();
        const panelTop = panelRef.current ? restingTop(panelRef.current) : null;
        const by = spotlightScroll(box.top, box.height, panelTop, window.innerHeight);
        window.scrollBy({ top: by, left: 0, behavior: 'instant' as ScrollBehavior });
      }
      place();
    };
    const onScroll = () => schedule('place', place);
    const onResize = () => schedule('scroll', scrollToTarget);

    schedule('scroll', scrollToTarget);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onScroll);
    observer?.observe(target);
    if (panelRef.current) observer?.observe(panelRef.current);
    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    window.addEventListener('resize', onResize);
    stepListRef.current
      ?.querySelector('[aria-current="step"]')
      ?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    place();
    return () => {
      cancelAnimationFrame(frames.place);
      cancelAnimationFrame(frames.scroll);
      observer?.disconnect();
      document.removeEventListener('scroll', onScroll, { capture: true });
      window.removeEventListener('resize', onResize);
    };
  }, [current, step.target]);

  const spotStyle: CSSProperties | undefined = spot
    ? { top: spot.top, left: spot.left, width: spot.width, height: spot.height }
    : undefined;
  const titleId = 'tutorial-title';
  const descriptionId = 'tutorial-description';

  return (
    <>
      <div className="tutorial-backdrop" aria-hidden="true" />
      {spot && <div className="tutorial-spotlight" aria-hidden="true" style={spotStyle} />}
      <div
        className="tutorial-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={descriptionId}
        tabIndex={-1}
        ref={panelRef}
      >
        <div className="tutorial-header">
          <span className="tutorial-eyebrow">
            <GraduationCap size={15} /> Interactive walkthrough
          </span>
          <button type="button" className="tutorial-close" onClick={close}>
            <X size={15} /> Skip tutorial
          </button>
        </div>
        <div className="tutorial-content">
          <nav className="tutorial-steps" aria-label="Tutorial steps" ref={stepListRef}>
            {steps.map((item, index) => {
              const done = completed.includes(index);
              return (
                <button
                  type="button"
                  key={item.title}
                  className={index === current ? 'current' : undefined}
                  aria-current={index === current ? 'step' : undefined}
                  aria-label={`${index + 1}. ${item.title}${done ? ', done' : ''}`}
                  onClick={() => goTo(index)}
                >
                  <span className={done ? 'tutorial-badge done' : 'tutorial-badge'}>
                    {done ? <Check size={13} /> : index + 1}
                  </span>
                  <span>{item.title}</span>
                </button>
              );
            })}
          </nav>
          <div className="tutorial-body" aria-live="polite">
            <h2 id={titleId}>{step.title}</h2>
            <p id={descriptionId}>{step.description}</p>
          </div>
        </div>
        <div className="tutorial-footer">
          <span className="tutorial-count">
            Step {current + 1} of {steps.length} · {completed.length} completed
          </span>
          <div className="tutorial-actions">
            <button
              type="button"
              className="secondary"
              disabled={current === 0}
              onClick={() => goTo(current - 1)}
            >
              <ChevronLeft size={16} /> Previous
            </button>
            <button type="button" className="primary" onClick={next}>
              {last ? (
                <>
                  Finish <Check size={16} />
                </>
              ) : (
                <>
                  Next step <ChevronRight size={16} />
                </>
              )}
            </button>
          </div>
        </div>
      </div>
    </>
  );
}
