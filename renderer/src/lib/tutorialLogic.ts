// The tutorial's pure parts: stored progress, step moves, the spotlight's geometry and the
// focus cycle inside its panel.

export const TUTORIAL_STORAGE_KEY = 'vorla-macro-tutorial-v1';
export const TUTORIAL_STEP_COUNT = 7;

/**
 * The completed steps from their stored text: integers 0..6, first occurrence kept, stored
 * order kept. A missing text is an empty list; anything unreadable is an empty list too.
 */
export function parseProgress(stored: string | null): number[] {
  if (stored === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const steps: number[] = [];
  for (const item of value) {
    if (
      typeof item === 'number' &&
      Number.isInteger(item) &&
      item >= 0 &&
      item < TUTORIAL_STEP_COUNT &&
      !steps.includes(item)
    ) {
      steps.push(item);
    }
  }
  return steps;
}

export function clampStep(index: number): number {
  if (!Number.isFinite(index)) return 0;
  return Math.min(TUTORIAL_STEP_COUNT - 1, Math.max(0, Math.trunc(index)));
}

export type Rect = { top: number; left: number; width: number; height: number };

// How far above the panel the spotlight ends at the most.
const SPOTLIGHT_PANEL_GAP = 9;

/**
 * The spotlight: the target's viewport rectangle grown by 7 pixels on every side, ending at
 * the latest 9 pixels above the panel's top (panelTop; null without a panel), so that the panel
 * never covers what it lights: of a target taller than the room above the panel, the part there.
 */
export function spotlightRect(target: Rect, panelTop: number | null = null): Rect {
  const top = target.top - 7;
  const bottom = target.top + target.height + 7;
  const limit = panelTop === null ? bottom : panelTop - SPOTLIGHT_PANEL_GAP;
  const clippedTop = Math.min(top, limit);
  return {
    top: clippedTop,
    left: target.left - 7,
    width: target.width + 14,
    height: Math.min(bottom, limit) - clippedTop,
  };
}

/**
 * How far to scroll the window so that the target sits 48 pixels below the window's top, or is
 * centred in the band from there to 16 pixels above the panel when it is shorter than that band.
 * panelTop is the panel's top edge in the viewport (null without a panel: 55% of the height).
 */
export function spotlightScroll(
  targetTop: number,
  targetHeight: number,
  panelTop: number | null,
  innerHeight: number,
): number {
  const p = panelTop ?? innerHeight * 0.55;
  return targetTop - 48 - Math.max(0, (p - 64 - targetHeight) / 2);
}

/**
 * Where Tab or Shift+Tab moves the focus inside the panel: the first button cycles back to the
 * last and the last to the first (the panel itself counts as both ends); elsewhere the browser
 * moves as usual (null).
 */
export function trapTab<T>(buttons: T[], active: T | null, panel: T, shift: boolean): T | null {
  if (buttons.length === 0) return panel;
  const first = buttons[0];
  const last = buttons[buttons.length - 1];
  const outside = active === null || (active !== panel && !buttons.includes(active));
  if (shift && (active === first || active === panel || outside)) return last;
  if (!shift && (active === last || active === panel || outside)) return first;
  return null;
}
