// The page's look: twelve colour presets or one custom theme, two layout options, their
// stored form, and the style variables that every colour rule of the style sheet reads.

export const COLOR_GROUPS = [
  {
    label: 'Backgrounds',
    keys: [
      ['pageStart', 'Page gradient start'],
      ['pageEnd', 'Page gradient end'],
      ['sidebarStart', 'Sidebar gradient start'],
      ['sidebarEnd', 'Sidebar gradient end'],
      ['panelBg', 'Panels'],
      ['cardStart', 'Card gradient start'],
      ['cardEnd', 'Card gradient end'],
      ['inputBg', 'Inputs & search'],
      ['chipBg', 'Selected items & badges'],
    ],
  },
  {
    label: 'Text & borders',
    keys: [
      ['textStrong', 'Headings'],
      ['text', 'Body text'],
      ['textSoft', 'Secondary text'],
      ['textMuted', 'Muted text'],
      ['link', 'Links'],
      ['border', 'Borders & dividers'],
      ['softBorder', 'Highlighted borders'],
    ],
  },
  {
    label: 'Buttons & controls',
    keys: [
      ['accent', 'Accent & icons'],
      ['accentStrong', 'Accent glow'],
      ['buttonStart', 'Button gradient start'],
      ['buttonEnd', 'Button gradient end'],
      ['buttonText', 'Button text'],
      ['secondaryButtonBg', 'Secondary button background'],
      ['secondaryButtonText', 'Secondary button text'],
      ['logoText', 'Logo text'],
      ['toggleOn', 'Enabled switches'],
      ['toggleOff', 'Disabled switches'],
      ['toggleThumb', 'Switch thumb'],
      ['hoverBg', 'Navigation hover background'],
      ['hoverText', 'Hover text'],
      ['focus', 'Keyboard focus outline'],
    ],
  },
  {
    label: 'Performance graphs',
    keys: [
      ['graphBg', 'Graph background'],
      ['cpuGraph', 'CPU graph'],
      ['memoryGraph', 'Memory graph'],
      ['diskGraph', 'Disk graph'],
      ['networkGraph', 'Network graph'],
      ['gpuGraph', 'GPU graph'],
    ],
  },
  {
    label: 'Status & effects',
    keys: [
      ['success', 'Success'],
      ['warning', 'Warning'],
      ['error', 'Error'],
      ['shadow', 'Shadow'],
      ['overlay', 'Dialog & tutorial backdrop'],
      ['scrollbar', 'Scrollbar'],
    ],
  },
] as const;

export type ColorKey = (typeof COLOR_GROUPS)[number]['keys'][number][0];
export type ThemeColors = Record<ColorKey, string>;

export const COLOR_KEYS: readonly ColorKey[] = COLOR_GROUPS.flatMap((group) =>
  group.keys.map(([key]) => key),
);

export const THEME_KEYS = [
  'violet',
  'blue',
  'red',
  'green',
  'pink',
  'ocean',
  'amber',
  'graphite',
  'arctic',
  'lavender',
  'coffee',
  'neon',
] as const;
export type ThemeKey = (typeof THEME_KEYS)[number];

export const THEME_NAMES: Readonly<Record<ThemeKey, string>> = {
  violet: 'Violet',
  blue: 'Midnight Blue',
  red: 'Crimson',
  green: 'Emerald',
  pink: 'Pink Glow',
  ocean: 'Ocean',
  amber: 'Amber',
  graphite: 'Graphite',
  arctic: 'Arctic Light',
  lavender: 'Lavender Light',
  coffee: 'Coffee',
  neon: 'Neon Lime',
};

export const LIGHT_THEMES: readonly ThemeKey[] = ['arctic', 'lavender'];

const PRESET_COLORS: Readonly<Record<ThemeKey, ThemeColors>> = {
  violet: {
    pageStart: '#16101F',
    pageEnd: '#050508',
    sidebarStart: '#09090E',
    sidebarEnd: '#07070B',
    panelBg: '#140E1C',
    cardStart: '#0F0C15',
    cardEnd: '#0B0A10',
    inputBg: '#0D0B12',
    chipBg: '#09090E',
    textStrong: '#EFE8FF',
    text: '#F2ECFF',
    textSoft: '#AE9AD7',
    textMuted: '#8E7BB9',
    link: '#8B5CF6',
    border: '#291B3B',
    softBorder: '#40235F',
    accent: '#8B5CF6',
    accentStrong: '#6D28D9',
    buttonStart: '#4C1D95',
    buttonEnd: '#6D28D9',
    buttonText: '#FFFFFF',
    secondaryButtonBg: '#140E1C',
    secondaryButtonText: '#EFE8FF',
    logoText: '#FFFFFF',
    toggleOn: '#6D28D9',
    toggleOff: '#0D0B12',
    toggleThumb: '#FFFFFF',
    hoverBg: '#140E1C',
    hoverText: '#EFE8FF',
    focus: '#8B5CF6',
    graphBg: '#0D0B12',
    cpuGraph: '#8B5CF6',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#40235F',
  },
  blue: {
    pageStart: '#1B2B45',
    pageEnd: '#101827',
    sidebarStart: '#121D30',
    sidebarEnd: '#101827',
    panelBg: '#1F2B3E',
    cardStart: '#222F44',
    cardEnd: '#1C283B',
    inputBg: '#182438',
    chipBg: '#19364B',
    textStrong: '#F8FAFC',
    text: '#F3F6FB',
    textSoft: '#C0CAD8',
    textMuted: '#96A6BC',
    link: '#55C5F5',
    border: '#34435A',
    softBorder: '#41617C',
    accent: '#55C5F5',
    accentStrong: '#38BDF8',
    buttonStart: '#1597D0',
    buttonEnd: '#38BDF8',
    buttonText: '#071521',
    secondaryButtonBg: '#1F2B3E',
    secondaryButtonText: '#F8FAFC',
    logoText: '#FFFFFF',
    toggleOn: '#38BDF8',
    toggleOff: '#182438',
    toggleThumb: '#FFFFFF',
    hoverBg: '#1F2B3E',
    hoverText: '#F8FAFC',
    focus: '#55C5F5',
    graphBg: '#182438',
    cpuGraph: '#55C5F5',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#41617C',
  },
  red: {
    pageStart: '#221015',
    pageEnd: '#090506',
    sidebarStart: '#12090C',
    sidebarEnd: '#0A0607',
    panelBg: '#190B0E',
    cardStart: '#1A0D11',
    cardEnd: '#10090B',
    inputBg: '#120B0D',
    chipBg: '#12090C',
    textStrong: '#FFF3F5',
    text: '#FFF1F3',
    textSoft: '#EFACB8',
    textMuted: '#CF8D9A',
    link: '#FB7185',
    border: '#47202A',
    softBorder: '#723040',
    accent: '#FB7185',
    accentStrong: '#E11D48',
    buttonStart: '#991B1B',
    buttonEnd: '#FB7185',
    buttonText: '#FFFFFF',
    secondaryButtonBg: '#190B0E',
    secondaryButtonText: '#FFF3F5',
    logoText: '#FFFFFF',
    toggleOn: '#E11D48',
    toggleOff: '#120B0D',
    toggleThumb: '#FFFFFF',
    hoverBg: '#190B0E',
    hoverText: '#FFF3F5',
    focus: '#FB7185',
    graphBg: '#120B0D',
    cpuGraph: '#FB7185',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#723040',
  },
  green: {
    pageStart: '#0E1D15',
    pageEnd: '#050806',
    sidebarStart: '#0A120D',
    sidebarEnd: '#070B08',
    panelBg: '#0E1812',
    cardStart: '#101912',
    cardEnd: '#0B100C',
    inputBg: '#0C120E',
    chipBg: '#0A120D',
    textStrong: '#F2FFF6',
    text: '#EFFFF5',
    textSoft: '#A9DEBC',
    textMuted: '#88BD9D',
    link: '#34D399',
    border: '#284230',
    softBorder: '#2F6648',
    accent: '#34D399',
    accentStrong: '#10B981',
    buttonStart: '#065F46',
    buttonEnd: '#34D399',
    buttonText: '#FFFFFF',
    secondaryButtonBg: '#0E1812',
    secondaryButtonText: '#F2FFF6',
    logoText: '#FFFFFF',
    toggleOn: '#10B981',
    toggleOff: '#0C120E',
    toggleThumb: '#FFFFFF',
    hoverBg: '#0E1812',
    hoverText: '#F2FFF6',
    focus: '#34D399',
    graphBg: '#0C120E',
    cpuGraph: '#34D399',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#2F6648',
  },
  pink: {
    pageStart: '#21101D',
    pageEnd: '#090507',
    sidebarStart: '#140A12',
    sidebarEnd: '#0C070A',
    panelBg: '#180C15',
    cardStart: '#1A0D16',
    cardEnd: '#10090D',
    inputBg: '#120B10',
    chipBg: '#140A12',
    textStrong: '#FFF4FC',
    text: '#FFF2FB',
    textSoft: '#F0ADD8',
    textMuted: '#CF8CB8',
    link: '#F472B6',
    border: '#4B2443',
    softBorder: '#71316D',
    accent: '#F472B6',
    accentStrong: '#EC4899',
    buttonStart: '#A21CAF',
    buttonEnd: '#F472B6',
    buttonText: '#FFFFFF',
    secondaryButtonBg: '#180C15',
    secondaryButtonText: '#FFF4FC',
    logoText: '#FFFFFF',
    toggleOn: '#EC4899',
    toggleOff: '#120B10',
    toggleThumb: '#FFFFFF',
    hoverBg: '#180C15',
    hoverText: '#FFF4FC',
    focus: '#F472B6',
    graphBg: '#120B10',
    cpuGraph: '#F472B6',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#71316D',
  },
  ocean: {
    pageStart: '#123C46',
    pageEnd: '#071D27',
    sidebarStart: '#0D2831',
    sidebarEnd: '#081F28',
    panelBg: '#14343F',
    cardStart: '#1C424D',
    cardEnd: '#102E39',
    inputBg: '#0B2731',
    chipBg: '#184955',
    textStrong: '#F8FAFC',
    text: '#F3F6FB',
    textSoft: '#C0CAD8',
    textMuted: '#96A6BC',
    link: '#5EEAD4',
    border: '#34435A',
    softBorder: '#41617C',
    accent: '#5EEAD4',
    accentStrong: '#14B8A6',
    buttonStart: '#0D9488',
    buttonEnd: '#5EEAD4',
    buttonText: '#071521',
    secondaryButtonBg: '#1F2B3E',
    secondaryButtonText: '#F8FAFC',
    logoText: '#FFFFFF',
    toggleOn: '#14B8A6',
    toggleOff: '#182438',
    toggleThumb: '#FFFFFF',
    hoverBg: '#1F2B3E',
    hoverText: '#F8FAFC',
    focus: '#5EEAD4',
    graphBg: '#182438',
    cpuGraph: '#5EEAD4',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#41617C',
  },
  amber: {
    pageStart: '#362719',
    pageEnd: '#18130E',
    sidebarStart: '#261D14',
    sidebarEnd: '#18130E',
    panelBg: '#30251B',
    cardStart: '#3D3022',
    cardEnd: '#261D16',
    inputBg: '#241C14',
    chipBg: '#493722',
    textStrong: '#F8FAFC',
    text: '#F3F6FB',
    textSoft: '#C0CAD8',
    textMuted: '#96A6BC',
    link: '#FBBF24',
    border: '#544330',
    softBorder: '#8C693F',
    accent: '#FBBF24',
    accentStrong: '#F59E0B',
    buttonStart: '#D97706',
    buttonEnd: '#FCD34D',
    buttonText: '#071521',
    secondaryButtonBg: '#1F2B3E',
    secondaryButtonText: '#F8FAFC',
    logoText: '#FFFFFF',
    toggleOn: '#F59E0B',
    toggleOff: '#182438',
    toggleThumb: '#FFFFFF',
    hoverBg: '#1F2B3E',
    hoverText: '#F8FAFC',
    focus: '#FBBF24',
    graphBg: '#182438',
    cpuGraph: '#FBBF24',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#41617C',
  },
  graphite: {
    pageStart: '#282B30',
    pageEnd: '#121418',
    sidebarStart: '#1C1F24',
    sidebarEnd: '#121418',
    panelBg: '#25292F',
    cardStart: '#2D3239',
    cardEnd: '#20242A',
    inputBg: '#191D22',
    chipBg: '#353C46',
    textStrong: '#F8FAFC',
    text: '#F3F6FB',
    textSoft: '#C0CAD8',
    textMuted: '#96A6BC',
    link: '#CDD6E3',
    border: '#424952',
    softBorder: '#758294',
    accent: '#CDD6E3',
    accentStrong: '#94A3B8',
    buttonStart: '#94A3B8',
    buttonEnd: '#E2E8F0',
    buttonText: '#071521',
    secondaryButtonBg: '#1F2B3E',
    secondaryButtonText: '#F8FAFC',
    logoText: '#FFFFFF',
    toggleOn: '#94A3B8',
    toggleOff: '#182438',
    toggleThumb: '#FFFFFF',
    hoverBg: '#1F2B3E',
    hoverText: '#F8FAFC',
    focus: '#CDD6E3',
    graphBg: '#182438',
    cpuGraph: '#CDD6E3',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#41617C',
  },
  arctic: {
    pageStart: '#F9FCFF',
    pageEnd: '#E8EEF5',
    sidebarStart: '#F4F8FD',
    sidebarEnd: '#E3EBF5',
    panelBg: '#FFFFFF',
    cardStart: '#FFFFFF',
    cardEnd: '#F0F5FB',
    inputBg: '#E9F0F8',
    chipBg: '#DCEAF9',
    textStrong: '#15263C',
    text: '#263850',
    textSoft: '#455A72',
    textMuted: '#586C83',
    link: '#0369A1',
    border: '#BCCBDC',
    softBorder: '#7A9DC4',
    accent: '#0369A1',
    accentStrong: '#0284C7',
    buttonStart: '#0369A1',
    buttonEnd: '#0284C7',
    buttonText: '#FFFFFF',
    secondaryButtonBg: '#FFFFFF',
    secondaryButtonText: '#15263C',
    logoText: '#FFFFFF',
    toggleOn: '#38BDF8',
    toggleOff: '#C0CEDE',
    toggleThumb: '#FFFFFF',
    hoverBg: '#DCEAF9',
    hoverText: '#15263C',
    focus: '#0369A1',
    graphBg: '#EFF5FC',
    cpuGraph: '#0284C7',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#087E58',
    warning: '#936000',
    error: '#C62E4A',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#94A8BF',
  },
  lavender: {
    pageStart: '#FCF9FF',
    pageEnd: '#EEE8F6',
    sidebarStart: '#F7F2FC',
    sidebarEnd: '#E9E0F3',
    panelBg: '#FFFFFF',
    cardStart: '#FFFFFF',
    cardEnd: '#F5F0FB',
    inputBg: '#E9F0F8',
    chipBg: '#E8DCF8',
    textStrong: '#15263C',
    text: '#263850',
    textSoft: '#455A72',
    textMuted: '#586C83',
    link: '#7E22CE',
    border: '#BCCBDC',
    softBorder: '#7A9DC4',
    accent: '#7E22CE',
    accentStrong: '#9333EA',
    buttonStart: '#7E22CE',
    buttonEnd: '#A855F7',
    buttonText: '#FFFFFF',
    secondaryButtonBg: '#FFFFFF',
    secondaryButtonText: '#15263C',
    logoText: '#FFFFFF',
    toggleOn: '#38BDF8',
    toggleOff: '#C0CEDE',
    toggleThumb: '#FFFFFF',
    hoverBg: '#DCEAF9',
    hoverText: '#15263C',
    focus: '#7E22CE',
    graphBg: '#EFF5FC',
    cpuGraph: '#9333EA',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#087E58',
    warning: '#936000',
    error: '#C62E4A',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#94A8BF',
  },
  coffee: {
    pageStart: '#3B2C2A',
    pageEnd: '#1C1715',
    sidebarStart: '#2B211F',
    sidebarEnd: '#1C1715',
    panelBg: '#352A27',
    cardStart: '#43332E',
    cardEnd: '#2E2421',
    inputBg: '#281F1D',
    chipBg: '#4D3A32',
    textStrong: '#F8FAFC',
    text: '#F3F6FB',
    textSoft: '#C0CAD8',
    textMuted: '#96A6BC',
    link: '#E6BB91',
    border: '#5F4A40',
    softBorder: '#92705B',
    accent: '#E6BB91',
    accentStrong: '#C9976D',
    buttonStart: '#B5835A',
    buttonEnd: '#E6BB91',
    buttonText: '#071521',
    secondaryButtonBg: '#1F2B3E',
    secondaryButtonText: '#F8FAFC',
    logoText: '#FFFFFF',
    toggleOn: '#C9976D',
    toggleOff: '#182438',
    toggleThumb: '#FFFFFF',
    hoverBg: '#1F2B3E',
    hoverText: '#F8FAFC',
    focus: '#E6BB91',
    graphBg: '#182438',
    cpuGraph: '#E6BB91',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#41617C',
  },
  neon: {
    pageStart: '#192415',
    pageEnd: '#090F0B',
    sidebarStart: '#111C13',
    sidebarEnd: '#090F0B',
    panelBg: '#1A271C',
    cardStart: '#243321',
    cardEnd: '#152018',
    inputBg: '#101B13',
    chipBg: '#2C4021',
    textStrong: '#F8FAFC',
    text: '#F3F6FB',
    textSoft: '#C0CAD8',
    textMuted: '#96A6BC',
    link: '#BEF264',
    border: '#354B30',
    softBorder: '#658A3D',
    accent: '#BEF264',
    accentStrong: '#84CC16',
    buttonStart: '#65A30D',
    buttonEnd: '#BEF264',
    buttonText: '#071521',
    secondaryButtonBg: '#1F2B3E',
    secondaryButtonText: '#F8FAFC',
    logoText: '#FFFFFF',
    toggleOn: '#84CC16',
    toggleOff: '#182438',
    toggleThumb: '#FFFFFF',
    hoverBg: '#1F2B3E',
    hoverText: '#F8FAFC',
    focus: '#BEF264',
    graphBg: '#182438',
    cpuGraph: '#BEF264',
    memoryGraph: '#A78BFA',
    diskGraph: '#34D399',
    networkGraph: '#F472B6',
    gpuGraph: '#FBBF24',
    success: '#34D399',
    warning: '#FBBF24',
    error: '#FB7185',
    shadow: '#000000',
    overlay: '#030912',
    scrollbar: '#41617C',
  },
};

export interface CustomTheme {
  colors: ThemeColors;
  shadowOpacity: number;
  overlayOpacity: number;
}

export interface Appearance {
  themeKey: ThemeKey;
  customTheme: CustomTheme | null;
  useCustomTheme: boolean;
  compact: boolean;
  reduceMotion: boolean;
}

export const DEFAULT_APPEARANCE: Readonly<Appearance> = Object.freeze({
  themeKey: 'blue',
  customTheme: null,
  useCustomTheme: false,
  compact: false,
  reduceMotion: false,
});

export const APPEARANCE_STORAGE_KEY = 'vorla-macro-appearance-v2';

export interface ResolvedTheme {
  name: string;
  colors: ThemeColors;
  pageBg: string;
  sidebarBg: string;
  cardBg: string;
  accentGradient: string;
  shadow: string;
  tutorialOverlay: string;
}

// "#" and six upper-case hex digits, or null.
export function normalizeHex(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  let text = value.trim();
  if (text.startsWith('#')) text = text.slice(1);
  if (/^[0-9a-fA-F]{3}$/.test(text)) {
    text = text
      .split('')
      .map((digit) => digit + digit)
      .join('');
  } else if (!/^[0-9a-fA-F]{6}$/.test(text)) {
    return null;
  }
  return `#${text.toUpperCase()}`;
}

export function hexToRgba(color: unknown, alpha: number): string {
  const hex = normalizeHex(color) ?? '#000000';
  const r = parseInt(hex.slice(1, 3), 16);
  const g = parseInt(hex.slice(3, 5), 16);
  const b = parseInt(hex.slice(5, 7), 16);
  const a = Number.isFinite(alpha) ? Math.round(alpha * 10000) / 10000 : 1;
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}

// A preset key: compared against the list, never looked up as a property, so names such as
// "constructor" or "toString" are not keys.
export function isThemeKey(value: unknown): value is ThemeKey {
  return typeof value === 'string' && (THEME_KEYS as readonly string[]).includes(value);
}

export function presetTheme(key: ThemeKey): CustomTheme {
  return { colors: { ...PRESET_COLORS[key] }, shadowOpacity: 22, overlayOpacity: 74 };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readOpacity(value: unknown, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(100, Math.max(0, value));
}

export function readCustomTheme(value: unknown, key: ThemeKey): CustomTheme | null {
  if (!isRecord(value) || !isRecord(value.colors)) return null;
  const stored = value.colors;
  const theme = presetTheme(key);
  for (const colorKey of COLOR_KEYS) {
    const own = Object.prototype.hasOwnProperty.call(stored, colorKey) ? stored[colorKey] : null;
    const color = normalizeHex(own);
    if (color) theme.colors[colorKey] = color;
  }
  theme.shadowOpacity = readOpacity(value.shadowOpacity, 22);
  theme.overlayOpacity = readOpacity(value.overlayOpacity, 74);
  return theme;
}

export function readAppearance(value: unknown): Appearance {
  if (!value) return { ...DEFAULT_APPEARANCE };
  const stored = isRecord(value) ? value : {};
  const themeKey = isThemeKey(stored.themeKey) ? stored.themeKey : 'blue';
  const customTheme = readCustomTheme(stored.customTheme, themeKey);
  return {
    themeKey,
    customTheme,
    useCustomTheme: stored.useCustomTheme === true && customTheme !== null,
    compact: stored.compact === true,
    reduceMotion: stored.reduceMotion === true,
  };
}

// The stored appearance at start-up: a missing text counts as null, and a text that is not
// JSON, or a storage that refuses to be read, gives the defaults.
export function loadStoredAppearance(storage: Pick<Storage, 'getItem'> | null): Appearance {
  try {
    const text = storage ? storage.getItem(APPEARANCE_STORAGE_KEY) : null;
    return readAppearance(text === null ? null : JSON.parse(text));
  } catch {
    return { ...DEFAULT_APPEARANCE };
  }
}

export function buildTheme(key: ThemeKey, custom: CustomTheme | null): ResolvedTheme {
  const source = custom ?? presetTheme(isThemeKey(key) ? key : 'blue');
  const c = source.colors;
  return {
    name: custom ? 'Custom theme' : THEME_NAMES[isThemeKey(key) ? key : 'blue'],
    colors: { ...c },
    pageBg: `radial-gradient(circle at top left, ${c.pageStart}, ${c.pageEnd})`,
    sidebarBg: `linear-gradient(180deg, ${c.sidebarStart}, ${c.sidebarEnd})`,
    cardBg: `linear-gradient(145deg, ${c.cardStart}, ${c.cardEnd})`,
    accentGradient: `linear-gradient(135deg, ${c.buttonStart}, ${c.buttonEnd})`,
    shadow: `0 18px 36px ${hexToRgba(c.shadow, source.shadowOpacity / 100)}`,
    tutorialOverlay: hexToRgba(c.overlay, Math.min(0.95, source.overlayOpacity / 100 + 0.08)),
  };
}

// The active theme of an appearance.
export function activeTheme(appearance: Appearance): ResolvedTheme {
  return buildTheme(
    appearance.themeKey,
    appearance.useCustomTheme ? appearance.customTheme : null,
  );
}

// The style variables of a theme, as set inline on the app-shell element.
export function themeVariables(theme: ResolvedTheme): Record<string, string> {
  const vars: Record<string, string> = {};
  for (const key of COLOR_KEYS) vars[`--theme-${key}`] = theme.colors[key];
  vars['--page-bg'] = theme.pageBg;
  vars['--sidebar-bg'] = theme.sidebarBg;
  vars['--card-bg'] = theme.cardBg;
  vars['--accent-gradient'] = theme.accentGradient;
  vars['--panel-shadow'] = theme.shadow;
  vars['--tutorial-overlay'] = theme.tutorialOverlay;
  return vars;
}
