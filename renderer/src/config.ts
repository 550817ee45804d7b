// The settings document as the page holds it, the engine state it receives, and the checks
// that keep malformed data from the native side or local storage out of the page's state.

export type MacroName = 'drag' | 'double';

export interface DragBlock {
  triggerKey: string;
  dragKey: string;
  scrollDir: string;
  delayMs: number;
  settleMs: number;
}

export interface DoubleBlock {
  triggerKey: string;
  editKey: string;
  selectKey: string;
  confirmKey: string;
  confirmMode: string;
  keyHoldMs: number;
  editDelayMs: number;
  selectHoldMs: number;
  confirmDelayMs: number;
  betweenEditsMs: number;
  cooldownMs: number;
  maxLatenessMs: number;
  repeatWhileHeld: boolean;
}

export interface Config {
  version: number;
  selectedMode: string;
  toggleKey: string;
  drag: DragBlock;
  double: DoubleBlock;
}

export interface Sample {
  at: number | null;
  actual: number | null;
  key: string;
  down: boolean;
}

export interface RunReport {
  status: string;
  dry: boolean;
  durationMs: number | null;
  maxLatenessMs: number | null;
  samples: Sample[];
}

export interface MacroStatus {
  config: Config;
  armed: MacroName | null;
  running: boolean;
  ready: boolean;
  error: string;
  warning: string;
  lastRun: RunReport | null;
  focused: boolean;
}

// The default settings, members in the order of the native compact form, so that the JSON
// text of this object equals the program's own defaults.
export const PAGE_DEFAULTS: Config = Object.freeze({
  version: 2,
  selectedMode: 'drag',
  toggleKey: 'insert',
  drag: Object.freeze({
    triggerKey: 'f',
    dragKey: 'left',
    scrollDir: 'down',
    delayMs: 4,
    settleMs: 15,
  }),
  double: Object.freeze({
    triggerKey: 'v',
    editKey: 'f',
    selectKey: 'left',
    confirmKey: 'f',
    confirmMode: 'release',
    keyHoldMs: 10,
    editDelayMs: 35,
    selectHoldMs: 30,
    confirmDelayMs: 15,
    betweenEditsMs: 70,
    cooldownMs: 150,
    maxLatenessMs: 25,
    repeatWhileHeld: false,
  }),
}) as Config;

export const INITIAL_STATUS: MacroStatus = {
  config: PAGE_DEFAULTS,
  armed: null,
  running: false,
  ready: false,
  error: '',
  warning: '',
  lastRun: null,
  focused: true,
};

type Kind = 'string' | 'number' | 'boolean';

const DRAG_KINDS: Record<keyof DragBlock, Kind> = {
  triggerKey: 'string',
  dragKey: 'string',
  scrollDir: 'string',
  delayMs: 'number',
  settleMs: 'number',
};

const DOUBLE_KINDS: Record<keyof DoubleBlock, Kind> = {
  triggerKey: 'string',
  editKey: 'string',
  selectKey: 'string',
  confirmKey: 'string',
  confirmMode: 'string',
  keyHoldMs: 'number',
  editDelayMs: 'number',
  selectHoldMs: 'number',
  confirmDelayMs: 'number',
  betweenEditsMs: 'number',
  cooldownMs: 'number',
  maxLatenessMs: 'number',
  repeatWhileHeld: 'boolean',
};

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function hasOwn(object: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(object, key);
}

function blockHasKinds(value: unknown, kinds: Record<string, Kind>): boolean {
  if (!isPlainObject(value)) return false;
  for (const [key, kind] of Object.entries(kinds)) {
    if (!hasOwn(value, key)) return false;
    const member = value[key];
    if (typeof member !== kind) return false;
    if (kind === 'number' && !Number.isFinite(member)) return false;
  }
  return true;
}

// The whole settings shape with the right kinds: version 2, the three top members and both
// blocks with every member. Only such a value may become the form, which every field reads.
export function isConfig(value: unknown): value is Config {
  return (
    isPlainObject(value) &&
    value.version === 2 &&
    typeof value.selectedMode === 'string' &&
    typeof value.toggleKey === 'string' &&
    blockHasKinds(value.drag, DRAG_KINDS) &&
    blockHasKinds(value.double, DOUBLE_KINDS)
  );
}

// A stored draft form: its JSON text, or null when it is missing, unreadable or not a whole
// settings document.
export function readStoredDraft(text: string | null): Config | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isConfig(value) ? value : null;
  } catch {
    return null;
  }
}

// Unsaved edits: the form's JSON text differs from the engine's settings' JSON text (so the
// order of the members counts).
export function isDirty(form: Config, saved: Config): boolean {
  return JSON.stringify(form) !== JSON.stringify(saved);
}

// A settings document that a command answered for the form `sent`, laid over the form as it
// is now: a member the user has changed since keeps the user's value, every other member
// takes the answer's. Members stand in the answer's order.
export function keepEdits(sent: Config, current: Config, answer: Config): Config {
  if (current === sent) return answer;
  const merge = (
    before: Record<string, unknown>,
    now: Record<string, unknown>,
    given: Record<string, unknown>,
  ): Record<string, unknown> => {
    const out: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(given)) {
      if (isPlainObject(value) && isPlainObject(before[key]) && isPlainObject(now[key])) {
        out[key] = merge(before[key], now[key], value);
      } else {
        out[key] = hasOwn(now, key) && now[key] !== before[key] ? now[key] : value;
      }
    }
    return out;
  };
  return merge(
    sent as unknown as Record<string, unknown>,
    current as unknown as Record<string, unknown>,
    answer as unknown as Record<string, unknown>,
  ) as unknown as Config;
}

function finiteOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function readRunReport(value: unknown): RunReport | null {
  if (!isPlainObject(value)) return null;
  const samples = Array.isArray(value.samples)
    ? value.samples.filter(isPlainObject).map((s) => ({
        at: finiteOrNull(s.at),
        actual: finiteOrNull(s.actual),
        key: typeof s.key === 'string' ? s.key : '',
        down: s.down === true,
      }))
    : [];
  return {
    status: typeof value.status === 'string' ? value.status : '',
    dry: value.dry === true,
    durationMs: finiteOrNull(value.durationMs),
    maxLatenessMs: finiteOrNull(value.maxLatenessMs),
    samples,
  };
}

// An engine state from an event or a command result. A value that is not an object gives
// null (nothing to adopt); otherwise each member is taken when it has its kind, a settings
// document only when it is whole (else the previous one stays), and the rest fall back to
// the quiet values.
export function readStatus(value: unknown, previous: MacroStatus): MacroStatus | null {
  if (!isPlainObject(value)) return null;
  const armed = value.armed === 'drag' || value.armed === 'double' ? value.armed : null;
  return {
    config: isConfig(value.config) ? value.config : previous.config,
    armed,
    running: value.running === true,
    ready: value.ready === true,
    error: typeof value.error === 'string' ? value.error : '',
    warning: typeof value.warning === 'string' ? value.warning : '',
    lastRun: readRunReport(value.lastRun),
    focused: value.focused !== false,
  };
}

export interface Prefs {
  minimizeToTray: boolean;
  startMinimized: boolean;
  launchOnStartup: boolean;
  releaseUiInTray: boolean;
}

export const DEFAULT_PREFS: Prefs = {
  minimizeToTray: true,
  startMinimized: false,
  launchOnStartup: false,
  releaseUiInTray: true,
};

// The preferences from get_prefs: each flag when it is a boolean, else its default.
export function readPrefs(value: unknown): Prefs {
  const prefs = { ...DEFAULT_PREFS };
  if (!isPlainObject(value)) return prefs;
  for (const key of Object.keys(DEFAULT_PREFS) as (keyof Prefs)[]) {
    if (typeof value[key] === 'boolean') prefs[key] = value[key] as boolean;
  }
  return prefs;
}

export const PAGE_NAMES = ['home', 'drag', 'double', 'appearance', 'settings'] as const;
export type PageName = (typeof PAGE_NAMES)[number];

export function isPageName(value: unknown): value is PageName {
  return typeof value === 'string' && (PAGE_NAMES as readonly string[]).includes(value);
}
