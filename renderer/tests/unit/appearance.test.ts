import { describe, expect, it } from 'vitest';
import {
  buildTheme,
  COLOR_GROUPS,
  COLOR_KEYS,
  DEFAULT_APPEARANCE,
  hexToRgba,
  isThemeKey,
  loadStoredAppearance,
  normalizeHex,
  presetTheme,
  readAppearance,
  readCustomTheme,
  THEME_KEYS,
  THEME_NAMES,
  themeVariables,
} from '../../src/appearance';

describe('normalizeHex', () => {
  it.each([
    ['abc', '#AABBCC'],
    ['#ABC', '#AABBCC'],
    ['#12ab9f', '#12AB9F'],
    ['  #12ab9f \n', '#12AB9F'],
    ['12AB9F', '#12AB9F'],
    ['##abc', null],
    ['#abcd', null],
    ['#12ab9', null],
    ['#12ab9fa', null],
    ['#ggg', null],
    ['', null],
    [42, null],
    [null, null],
  ])('%j gives %j', (input, output) => {
    expect(normalizeHex(input)).toBe(output);
  });
});

describe('hexToRgba', () => {
  it.each([
    ['#ff8000', 0.5, 'rgba(255, 128, 0, 0.5)'],
    ['abc', 1, 'rgba(170, 187, 204, 1)'],
    ['not a colour', 0.2, 'rgba(0, 0, 0, 0.2)'],
    ['#030912', 0.74 + 0.08, 'rgba(3, 9, 18, 0.82)'],
  ])('%j at %j', (color, alpha, text) => {
    expect(hexToRgba(color, alpha)).toBe(text);
  });
});

describe('isThemeKey', () => {
  it('accepts the twelve keys only', () => {
    for (const key of THEME_KEYS) expect(isThemeKey(key)).toBe(true);
  });
  it.each(['constructor', 'toString', '__proto__', 'hasOwnProperty', 'valueOf', 'Blue', ' blue', '', 7, null, {}])(
    '%j is not a key',
    (value) => {
      expect(isThemeKey(value)).toBe(false);
    },
  );
});

describe('presets', () => {
  it('hold 42 valid colours each, in five groups', () => {
    expect(COLOR_KEYS).toHaveLength(42);
    expect(COLOR_GROUPS.map((g) => g.keys.length)).toEqual([9, 7, 14, 6, 6]);
    for (const key of THEME_KEYS) {
      const theme = presetTheme(key);
      expect(Object.keys(theme.colors)).toEqual([...COLOR_KEYS]);
      for (const color of Object.values(theme.colors)) expect(normalizeHex(color)).toBe(color);
      expect(theme.shadowOpacity).toBe(22);
      expect(theme.overlayOpacity).toBe(74);
    }
  });

  it.each([
    ['violet', 'pageStart', '#16101F'],
    ['blue', 'pageEnd', '#101827'],
    ['arctic', 'textStrong', '#15263C'],
    ['lavender', 'buttonEnd', '#A855F7'],
    ['coffee', 'chipBg', '#4D3A32'],
    ['neon', 'scrollbar', '#41617C'],
    ['amber', 'buttonEnd', '#FCD34D'],
    ['graphite', 'softBorder', '#758294'],
    ['red', 'overlay', '#030912'],
    ['green', 'gpuGraph', '#FBBF24'],
    ['ocean', 'secondaryButtonBg', '#1F2B3E'],
    ['pink', 'link', '#F472B6'],
  ] as const)('%s %s is %s', (key, color, value) => {
    expect(presetTheme(key).colors[color]).toBe(value);
  });

  it('gives a copy: changing it leaves the preset alone', () => {
    presetTheme('blue').colors.accent = '#000000';
    expect(presetTheme('blue').colors.accent).toBe('#55C5F5');
  });
});

describe('readCustomTheme', () => {
  it('fills colours that are missing or invalid from the preset', () => {
    const theme = readCustomTheme({ colors: { accent: '#abc', text: 'red', bogus: '#fff' } }, 'green');
    expect(theme?.colors.accent).toBe('#AABBCC');
    expect(theme?.colors.text).toBe(presetTheme('green').colors.text);
    expect(theme && 'bogus' in theme.colors).toBe(false);
    expect(theme?.shadowOpacity).toBe(22);
    expect(theme?.overlayOpacity).toBe(74);
  });

  it.each([
    [140, 100],
    [-5, 0],
    ['30', 22],
    [33.5, 33.5],
    [Number.NaN, 22],
    [null, 22],
  ])('shadowOpacity %j gives %j', (stored, value) => {
    expect(readCustomTheme({ colors: {}, shadowOpacity: stored }, 'blue')?.shadowOpacity).toBe(value);
  });

  it.each([null, 'text', [], { colors: null }, { colors: 'x' }, { colors: [] }])(
    '%j is no custom theme',
    (value) => {
      expect(readCustomTheme(value, 'blue')).toBeNull();
    },
  );

  it('ignores inherited members of the stored colours', () => {
    const colors = Object.create({ accent: '#123456' });
    expect(readCustomTheme({ colors }, 'blue')?.colors.accent).toBe('#55C5F5');
  });
});

describe('readAppearance', () => {
  const custom = { colors: { accent: '#abc' }, shadowOpacity: 50, overlayOpacity: 10 };
  it.each<[string, unknown, Partial<ReturnType<typeof readAppearance>>]>([
    ['null', null, DEFAULT_APPEARANCE],
    ['false', false, DEFAULT_APPEARANCE],
    ['undefined', undefined, DEFAULT_APPEARANCE],
    ['a number', 5, DEFAULT_APPEARANCE],
    ['an array', [1, 2], DEFAULT_APPEARANCE],
    ['an unknown theme', { themeKey: 'purple' }, { themeKey: 'blue' }],
    ['an inherited name as theme', { themeKey: 'constructor' }, { themeKey: 'blue' }],
    ['a valid theme', { themeKey: 'neon' }, { themeKey: 'neon', useCustomTheme: false }],
    ['custom on without a theme', { useCustomTheme: true, customTheme: null }, { useCustomTheme: false, customTheme: null }],
    ['custom on with a non-object', { useCustomTheme: true, customTheme: 'x' }, { useCustomTheme: false, customTheme: null }],
    ['custom "true" as text', { useCustomTheme: 'true', customTheme: custom }, { useCustomTheme: false }],
    ['custom on', { useCustomTheme: true, customTheme: custom }, { useCustomTheme: true }],
    ['options as 1', { compact: 1, reduceMotion: 'yes' }, { compact: false, reduceMotion: false }],
    ['options on', { compact: true, reduceMotion: true }, { compact: true, reduceMotion: true }],
  ])('%s', (_name, stored, expected) => {
    const appearance = readAppearance(stored);
    expect(appearance).toMatchObject(expected);
    expect(Object.keys(appearance)).toEqual(['themeKey', 'customTheme', 'useCustomTheme', 'compact', 'reduceMotion']);
  });

  it('fills a custom theme from the stored preset', () => {
    const appearance = readAppearance({ themeKey: 'red', customTheme: { colors: { accent: '#abc' } } });
    expect(appearance.customTheme?.colors.accent).toBe('#AABBCC');
    expect(appearance.customTheme?.colors.pageStart).toBe('#221015');
  });

  it.each([
    ['nothing stored', null],
    ['not JSON', '{themeKey:'],
    ['JSON null', 'null'],
  ])('at start-up, %s gives the defaults', (_name, text) => {
    expect(loadStoredAppearance({ getItem: () => text })).toEqual(DEFAULT_APPEARANCE);
  });

  it('at start-up, a storage that throws gives the defaults', () => {
    const storage = {
      getItem: () => {
        throw new Error('denied');
      },
    };
    expect(loadStoredAppearance(storage)).toEqual(DEFAULT_APPEARANCE);
  });
});

describe('buildTheme', () => {
  it('derives the gradients and shadows of a preset', () => {
    const theme = buildTheme('blue', null);
    expect(theme.name).toBe('Midnight Blue');
    expect(theme.pageBg).toBe('radial-gradient(circle at top left, #1B2B45, #101827)');
    expect(theme.sidebarBg).toBe('linear-gradient(180deg, #121D30, #101827)');
    expect(theme.cardBg).toBe('linear-gradient(145deg, #222F44, #1C283B)');
    expect(theme.accentGradient).toBe('linear-gradient(135deg, #1597D0, #38BDF8)');
    expect(theme.shadow).toBe('0 18px 36px rgba(0, 0, 0, 0.22)');
    expect(theme.tutorialOverlay).toBe('rgba(3, 9, 18, 0.82)');
  });

  it.each([
    [100, 0, 'rgba(3, 9, 18, 0.95)', '0 18px 36px rgba(0, 0, 0, 0)'],
    [0, 100, 'rgba(3, 9, 18, 0.08)', '0 18px 36px rgba(0, 0, 0, 1)'],
  ])('backdrop %j and shadow %j', (overlay, shadow, overlayText, shadowText) => {
    const custom = { ...presetTheme('blue'), overlayOpacity: overlay, shadowOpacity: shadow };
    const theme = buildTheme('blue', custom);
    expect(theme.name).toBe('Custom theme');
    expect(theme.tutorialOverlay).toBe(overlayText);
    expect(theme.shadow).toBe(shadowText);
  });

  it('names every preset and sets 48 style variables', () => {
    for (const key of THEME_KEYS) expect(buildTheme(key, null).name).toBe(THEME_NAMES[key]);
    const vars = themeVariables(buildTheme('violet', null));
    expect(Object.keys(vars)).toHaveLength(48);
    expect(vars['--theme-accent']).toBe('#8B5CF6');
    expect(vars['--panel-shadow']).toBe('0 18px 36px rgba(0, 0, 0, 0.22)');
  });
});
