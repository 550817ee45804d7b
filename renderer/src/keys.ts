// Key names as the program knows them, their labels, and the naming of a key press.

const letters = Array.from({ length: 26 }, (_, i) => String.fromCharCode(97 + i));
const digits = Array.from({ length: 10 }, (_, i) => String(i));
const functionKeys = Array.from({ length: 12 }, (_, i) => `f${i + 1}`);
const numpad = Array.from({ length: 10 }, (_, i) => `numpad${i}`);

// Every keyboard key the program can watch or press, except Escape, which always stops.
export const PAGE_KEY_NAMES: readonly string[] = Object.freeze([
  ...letters,
  ...digits,
  ...functionKeys,
  'space',
  'tab',
  'enter',
  'backspace',
  'capslock',
  'insert',
  'delete',
  'home',
  'end',
  'pageup',
  'pagedown',
  'arrowup',
  'arrowdown',
  'arrowleft',
  'arrowright',
  'shift',
  'rshift',
  'ctrl',
  'rctrl',
  'alt',
  'ralt',
  ...numpad,
  'scrolllock',
  'numlock',
  'printscreen',
]);

const PAGE_KEY_SET = new Set(PAGE_KEY_NAMES);

export const TRIGGER_CHOICES: readonly string[] = Object.freeze([
  'mouse4',
  'mouse5',
  ...PAGE_KEY_NAMES,
]);

export const OUTPUT_CHOICES: readonly string[] = Object.freeze([
  'left',
  'right',
  'middle',
  ...PAGE_KEY_NAMES.filter((name) => name !== 'scrolllock'),
]);

const FIXED_LABELS = new Map<string, string>([
  ['left', 'Left mouse'],
  ['right', 'Right mouse'],
  ['middle', 'Middle mouse'],
  ['mouse4', 'Mouse 4'],
  ['mouse5', 'Mouse 5'],
  ['space', 'Space'],
  ['insert', 'Insert'],
  ['escape', 'Esc'],
  ['arrowleft', '←'],
  ['arrowright', '→'],
  ['arrowup', '↑'],
  ['arrowdown', '↓'],
]);

// The text shown for a key name.
export function keyLabel(name: unknown): string {
  const text = typeof name === 'string' ? name : '';
  return FIXED_LABELS.get(text) ?? text.toUpperCase();
}

const CODE_NAMES = new Map<string, string>([
  ['ShiftLeft', 'shift'],
  ['ShiftRight', 'rshift'],
  ['ControlLeft', 'ctrl'],
  ['ControlRight', 'rctrl'],
  ['AltLeft', 'alt'],
  ['AltRight', 'ralt'],
]);

// Names a key press by the key's position (its code), as the native side names keys by
// scan code; null for a key the program has no name for.
export function keyFromEvent(event: { code?: unknown }): string | null {
  const code = typeof event.code === 'string' ? event.code : '';
  const fixed = CODE_NAMES.get(code);
  if (fixed) return fixed;
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  const lower = code.toLowerCase();
  return PAGE_KEY_SET.has(lower) ? lower : null;
}
