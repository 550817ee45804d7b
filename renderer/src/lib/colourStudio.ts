import { normalizeHex } from '../appearance';

// Colour maths of the colour studio: hex <-> hue/saturation/brightness, and the colour
// wheel's geometry (picking, marker, keyboard steps).

export type Hsv = { h: number; s: number; v: number };

function channels(hex: string): [number, number, number] {
  const digits = hex.trim().replace(/^#/, '');
  return [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16) / 255) as [
    number,
    number,
    number,
  ];
}

/** A valid "#RRGGBB" colour as hue 0..<360, saturation 0..100, brightness 0..100, unrounded. */
export function hexToHsv(hex: string): Hsv {
  const [r, g, b] = channels(hex);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  let hue = 0;
  if (d !== 0) {
    // The remainder of % takes the sign of the dividend, as intended here.
    if (max === r) hue = ((g - b) / d) % 6;
    else if (max === g) hue = (b - r) / d + 2;
    else hue = (r - g) / d + 4;
  }
  hue = (hue * 60 + 360) % 360;
  return { h: hue, s: max === 0 ? 0 : (d / max) * 100, v: max * 100 };
}

function clampPercent(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, value)) / 100;
}

function hexByte(channel: number): string {
  // Math.round rounds halves up.
  return Math.round(channel * 255)
    .toString(16)
    .toUpperCase()
    .padStart(2, '0');
}

/** Hue (wrapped), saturation and brightness (clamped) as "#RRGGBB" in upper case. */
export function hsvToHex(h: number, s: number, v: number): string {
  const hue = Number.isFinite(h) ? ((h % 360) + 360) % 360 : 0;
  const sat = clampPercent(s);
  const val = clampPercent(v);
  const c = val * sat;
  const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = val - c;
  let rgb: [number, number, number];
  if (hue < 60) rgb = [c, x, 0];
  else if (hue < 120) rgb = [x, c, 0];
  else if (hue < 180) rgb = [0, c, x];
  else if (hue < 240) rgb = [0, x, c];
  else if (hue < 300) rgb = [x, 0, c];
  else rgb = [c, 0, x];
  return `#${rgb.map((channel) => hexByte(channel + m)).join('')}`;
}

/**
 * The hue and saturation under a point of the wheel, (x, y) being the offset from the wheel's
 * centre in screen pixels (y downwards) and width the wheel's width. Red is at the top and the
 * hue runs clockwise; the saturation is 0 at the centre and 100 at the rim. The exact centre has
 * no direction, so it keeps the current hue. A wheel without a usable width gives no pick.
 */
export function pickOnWheel(
  x: number,
  y: number,
  width: number,
  currentHue: number,
): { h: number; s: number } | null {
  if (!(width > 0) || !Number.isFinite(width) || !Number.isFinite(x) || !Number.isFinite(y)) {
    return null;
  }
  const distance = Math.sqrt(x * x + y * y);
  if (distance === 0) return { h: currentHue, s: 0 };
  const degrees = (Math.atan2(y, x) * 180) / Math.PI;
  const h = (degrees + 90 + 360) % 360;
  const s = Math.min(100, (distance / (width / 2)) * 100);
  return { h, s };
}

/** The marker's centre in per cent of the wheel's box, from the left and from the top. */
export function wheelMarker(h: number, s: number): { left: number; top: number } {
  const theta = ((h - 90) * Math.PI) / 180;
  return { left: 50 + (Math.cos(theta) * s) / 2, top: 50 + (Math.sin(theta) * s) / 2 };
}

/**
 * The triple after an arrow key on the wheel, or null for a key the wheel leaves alone.
 * Left/right turn the hue (wrapping), up/down change the saturation (clamped); Shift steps by 10.
 */
export function wheelKey(key: string, shift: boolean, hsv: Hsv): Hsv | null {
  const step = shift ? 10 : 1;
  const wrap = (hue: number) => ((hue % 360) + 360) % 360;
  const clamp = (sat: number) => Math.min(100, Math.max(0, sat));
  switch (key) {
    case 'ArrowRight':
      return { ...hsv, h: wrap(hsv.h + step) };
    case 'ArrowLeft':
      return { ...hsv, h: wrap(hsv.h - step) };
    case 'ArrowUp':
      return { ...hsv, s: clamp(hsv.s + step) };
    case 'ArrowDown':
      return { ...hsv, s: clamp(hsv.s - step) };
    default:
      return null;
  }
}

/** The hex field applies a keystroke's text at once only when it is six hex digits. */
export function isFullHexText(text: string): boolean {
  return /^#?[0-9a-fA-F]{6}$/.test(text);
}

/**
 * The colour a hex field's text should write, or null when it writes nothing: the text must be
 * a valid colour (three or six digits, with or without "#") and differ from the colour shown, so
 * that leaving or confirming an untouched field never replaces the saved custom theme.
 */
export function hexToWrite(text: string, current: string): string | null {
  const colour = normalizeHex(text);
  if (colour === null) return null;
  return colour === current.trim().toUpperCase() ? null : colour;
}
