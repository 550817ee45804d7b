import type { Page } from '@playwright/test';
import { appendFileSync, mkdirSync, mkdtempSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callsOf, expect, keepScreenshot, openPage, test, type FakeControls } from './fixture';

async function go(page: Page, label: string) {
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: label }).click();
}

const box = (page: Page, selector: string) =>
  page.locator(selector).first().evaluate((element) => {
    const r = element.getBoundingClientRect();
    return { top: r.top, left: r.left, width: r.width, height: r.height };
  });

const style = (page: Page, selector: string, property: string) =>
  page
    .locator(selector)
    .first()
    .evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

// ---------------------------------------------------------------------------------------------
// Home page

test('home: a link card asks the program to open its id and shows a refusal', async ({ page }) => {
  const { errors } = await openPage(page, { reject: { open_social: 'Unknown social link.' } });
  const card = page.getByRole('link', { name: 'TikTok' });
  await expect(card).toHaveAttribute('title', '@vorlamacro');
  await card.click();
  await expect(page.locator('.toast')).toContainText('Could not open TikTok: Unknown social link.');
  expect(await callsOf(page, 'open_social')).toEqual([{ id: 'tiktok' }]);
  // The page itself never navigated.
  expect(page.url()).toBe('http://vorla.test/index.html');
  expect(page.context().pages()).toHaveLength(1);
  await page.getByRole('link', { name: 'support@example.com' }).click();
  expect(await callsOf(page, 'open_social')).toEqual([{ id: 'tiktok' }, { id: 'email' }]);
  expect(errors).toEqual([]);
});

test('home in preview mode: the cards are plain links to a new browsing context', async ({ page }) => {
  await openPage(page, { preview: true });
  const cards = page.getByRole('group').or(page.locator('.home-social-links')).locator('a');
  await expect(cards).toHaveCount(4);
  for (const link of await cards.all()) {
    await expect(link).toHaveAttribute('target', '_blank');
    await expect(link).toHaveAttribute('rel', 'noopener noreferrer');
  }
  await expect(page.getByRole('link', { name: 'support@example.com' })).toHaveAttribute(
    'href',
    'mailto:support@example.com',
  );
});

test('the link cards and the colours to edit are named groups', async ({ page }) => {
  await openPage(page);
  await expect(page.getByRole('group', { name: 'My pages' }).getByRole('link')).toHaveCount(4);
  await go(page, 'Appearance');
  const colours = page.getByRole('group', { name: 'Colours to edit' });
  await expect(colours.getByRole('button').first()).toHaveAttribute('aria-pressed', 'true');
});

// ---------------------------------------------------------------------------------------------
// Tutorial

test('tutorial: seven steps, inert page, focus kept in the panel, stored progress', async ({ page }) => {
  const { errors } = await openPage(page, {
    storage: { 'vorla-macro-tutorial-v1': '[0, 0, 3, 9, 2.5, -1, "2"]' },
  });
  await page.getByRole('button', { name: 'Start / restart tutorial' }).click();
  const panel = page.getByRole('dialog');
  await expect(panel).toBeVisible();
  await expect(panel).toBeFocused();
  await expect(panel.locator('.tutorial-count')).toHaveText('Step 1 of 7 · 0 completed');
  await expect(panel.getByRole('button', { name: 'Previous' })).toBeDisabled();
  expect(await page.evaluate(() => localStorage.getItem('vorla-macro-tutorial-v1'))).toBe('[]');

  // Everything outside the panel is inert.
  for (const selector of ['.titlebar', '.sidebar', 'main']) {
    expect(await page.locator(selector).evaluate((element) => (element as HTMLElement).inert)).toBe(true);
  }

  // The spotlight is the target's rectangle grown by 7 pixels (its height ends above the panel:
  // see the test of both window sizes below).
  const target = await box(page, '[data-tour="home-hero"]');
  const spot = await box(page, '.tutorial-spotlight');
  expect(spot.width).toBeCloseTo(target.width + 14, 0);
  expect(spot.left).toBeCloseTo(target.left - 7, 0);

  // Tab cycles: Shift+Tab on the panel goes to the primary button, Tab there to "Skip tutorial".
  await page.keyboard.press('Shift+Tab');
  await expect(panel.getByRole('button', { name: /Next step/ })).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(panel.getByRole('button', { name: 'Skip tutorial' })).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(panel.getByRole('button', { name: /Next step/ })).toBeFocused();
  // Clicking outside the panel does nothing: the backdrop takes it.
  await page.mouse.click(30, 400);
  await expect(panel).toBeVisible();

  // Step 2 scrolls the drag page's bindings panel to 48 pixels below the top, or centres it in
  // the band above the panel when it is shorter than that band.
  await panel.getByRole('button', { name: '2. Set up Drag macro' }).click();
  // (or, when the page is too short for that, the window is scrolled to its end).
  const inPlace = async () => {
    const t = await box(page, '[data-tour="macro-bindings"]');
    const p = (await box(page, '.tutorial-panel')).top;
    const end = await page.evaluate(
      () => Math.abs(window.scrollY + window.innerHeight - document.documentElement.scrollHeight) < 1,
    );
    const off = Math.round(t.top - (48 + Math.max(0, (p - 64 - t.height) / 2)));
    return off === 0 || (off > 0 && end) ? 'in place' : `off by ${off}`;
  };
  const spotFollows = async () => {
    const t = await box(page, '[data-tour="macro-bindings"]');
    const s = await box(page, '.tutorial-spotlight');
    return Math.round(Math.abs(s.top - (t.top - 7)) + Math.abs(s.left - (t.left - 7)));
  };
  await expect.poll(inPlace).toBe('in place');
  expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(0);
  await expect.poll(spotFollows).toBe(0);
  // A resize scrolls the target back into place and moves the spotlight with it.
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.setViewportSize({ width: 1000, height: 700 });
  await expect.poll(inPlace).toBe('in place');
  await expect.poll(spotFollows).toBe(0);
  await page.setViewportSize({ width: 1240, height: 850 });
  await panel.getByRole('button', { name: '1. Home' }).click();
  await panel.focus();

  const pages = ['home', 'drag', 'double', 'double', 'appearance', 'settings', 'home'];
  for (let step = 1; step < 7; step += 1) {
    await panel.getByRole('button', { name: /Next step/ }).click();
    await expect(panel.locator('.tutorial-count')).toHaveText(`Step ${step + 1} of 7 · ${step} completed`);
    await expect(page.locator(`.sidebar nav button[aria-current="page"]`)).toHaveAttribute(
      'data-tour',
      `nav-${pages[step]}`,
    );
  }
  await expect(panel.getByRole('button', { name: '1. Home, done' })).toBeVisible();
  await expect(panel.getByRole('button', { name: /Shortcuts and tray mode/ })).toBeVisible();
  await expect(panel).toContainText("You're ready");
  await panel.getByRole('button', { name: 'Finish' }).click();
  await expect(panel).toHaveCount(0);
  expect(await page.evaluate(() => localStorage.getItem('vorla-macro-tutorial-v1'))).toBe(
    '[0,1,2,3,4,5,6]',
  );
  for (const selector of ['.titlebar', '.sidebar', 'main']) {
    expect(await page.locator(selector).evaluate((element) => (element as HTMLElement).inert)).toBe(false);
  }
  // Home was left and shown again: the focus goes to the navigation button of home.
  await expect(page.locator('.sidebar nav button[data-tour="nav-home"]')).toBeFocused();
  expect(errors).toEqual([]);
});

test('tutorial: Escape on step 4 closes it unmarked and hands the focus to the page\'s nav button', async ({
  page,
}) => {
  await openPage(page);
  await page.getByRole('button', { name: 'Start / restart tutorial' }).click();
  const panel = page.getByRole('dialog');
  await panel.getByRole('button', { name: '4. Check your timings' }).click();
  await expect(panel.locator('.tutorial-count')).toHaveText('Step 4 of 7 · 0 completed');
  await page.keyboard.press('Escape');
  await expect(panel).toHaveCount(0);
  await expect(page.locator('.sidebar nav button[data-tour="nav-double"]')).toBeFocused();
  expect(await page.evaluate(() => localStorage.getItem('vorla-macro-tutorial-v1'))).toBe('[]');
});

test('tutorial: the dimming has the backdrop alpha of the theme and lies over the toast', async ({ page }) => {
  await openPage(page, { reject: { open_social: 'no browser' } });
  await page.getByRole('link', { name: 'Website' }).click();
  await expect(page.locator('.toast')).toBeVisible();
  await page.getByRole('button', { name: 'Start / restart tutorial' }).click();
  const shadow = await style(page, '.tutorial-spotlight', 'box-shadow');
  expect(shadow).toContain('rgba(3, 9, 18, 0.82)');
  expect(await style(page, '.tutorial-backdrop', 'background-color')).toBe('rgba(0, 0, 0, 0)');
  const zToast = Number(await style(page, '.toast', 'z-index'));
  const zBackdrop = Number(await style(page, '.tutorial-backdrop', 'z-index'));
  expect(zBackdrop).toBeGreaterThan(zToast);
  // The toast's dismiss button cannot be reached.
  const hit = await page.evaluate(() => {
    const button = document.querySelector('.toast button') as HTMLElement;
    const r = button.getBoundingClientRect();
    return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.className ?? '';
  });
  expect(String(hit)).toMatch(/tutorial/);
});

// At the default and the smallest window size: each step's element is lit from its top, the
// panel never covers the lit part, and an element that fits above the panel is lit whole (the
// page leaves room at its end to bring the last ones there).
const TOUR_TARGETS = [
  'home-hero',
  'macro-bindings',
  'macro-bindings',
  'timing-check',
  'appearance-controls',
  'settings-controls',
  'home-tutorial',
];
for (const [width, height] of [
  [1240, 850],
  [920, 650],
] as const) {
  test(`tutorial at ${width}x${height}: the panel never covers the part of the element it lights`, async ({
    page,
  }) => {
    await page.setViewportSize({ width, height });
    await openPage(page);
    await page.getByRole('button', { name: 'Start / restart tutorial' }).click();
    const panel = page.getByRole('dialog');
    for (const [index, target] of TOUR_TARGETS.entries()) {
      await expect(panel.locator('.tutorial-count')).toContainText(`Step ${index + 1} of 7`);
      const faults = async () => {
        const t = await box(page, `[data-tour="${target}"]`);
        const s = await box(page, '.tutorial-spotlight');
        const p = await box(page, '.tutorial-panel');
        const found: string[] = [];
        if (s.top + s.height > p.top) found.push(`lit part ends ${Math.round(s.top + s.height - p.top)} px into the panel`);
        if (Math.abs(s.top - (t.top - 7)) > 0.5) found.push('not lit from its top');
        const fits = t.height + 14 <= p.top - 9 - 41;
        if (fits && t.top + t.height > p.top) found.push(`fits, yet ${Math.round(t.top + t.height - p.top)} px covered`);
        if (fits && Math.abs(s.height - (t.height + 14)) > 0.5) found.push('fits, yet not lit whole');
        return found.join('; ') || 'clear';
      };
      await expect.poll(faults, { message: `step ${index + 1} (${target})` }).toBe('clear');
      if (target === 'timing-check') await keepScreenshot(page, `tutorial-timings-${width}x${height}.png`);
      if (index < TOUR_TARGETS.length - 1) await panel.getByRole('button', { name: /Next step/ }).click();
    }
  });
}

test('the sidebar fits the smallest window whole, the version line included', async ({ page }) => {
  await page.setViewportSize({ width: 920, height: 650 });
  await openPage(page);
  for (const layout of ['default', 'compact']) {
    if (layout === 'compact') {
      await go(page, 'Appearance');
      await page.getByRole('switch', { name: /Compact layout/ }).click();
      await expect(page.locator('.app-shell')).toHaveClass(/compact/);
    }
    const fit = await page.locator('.sidebar').evaluate((sidebar) => {
      const version = sidebar.querySelector('.sidebar-bottom > small') as HTMLElement;
      return {
        overflow: sidebar.scrollHeight - sidebar.clientHeight,
        versionBelow: version.getBoundingClientRect().bottom - sidebar.getBoundingClientRect().bottom,
        version: version.textContent,
      };
    });
    expect(fit, layout).toEqual({ overflow: 0, versionBelow: expect.any(Number), version: 'v2.0.1' });
    expect(fit.versionBelow, layout).toBeLessThanOrEqual(0);
  }
  await keepScreenshot(page, 'sidebar-compact-920x650.png');
});

// ---------------------------------------------------------------------------------------------
// Settings page

test('settings: preference switches, their refusal, and the system named', async ({ page }) => {
  const { errors } = await openPage(page, {
    reject: { set_pref: 'Linux startup preference could not be updated.' },
  });
  await go(page, 'Settings');
  const rows = page.locator('.toggle-row');
  await expect(rows.locator('strong')).toHaveText([
    'Minimize to tray',
    'Low-memory tray mode',
    'Start minimized',
    'Launch with Linux',
  ]);
  const launch = page.getByRole('switch', { name: /Launch with Linux/ });
  await launch.click();
  await expect(page.locator('.toast')).toContainText('Linux startup preference could not be updated.');
  await expect(launch).toHaveAttribute('aria-checked', 'false');
  await page.evaluate(() => (window as unknown as { __fake: FakeControls }).__fake.clear('set_pref'));
  await launch.click();
  await expect(launch).toHaveAttribute('aria-checked', 'true');
  expect((await callsOf(page, 'set_pref')).at(-1)).toEqual({ key: 'launchOnStartup', value: true });
  expect(errors).toEqual([]);
});

test('settings: export offers the saved settings and the appearance as a download', async ({ page }) => {
  await openPage(page, {
    storage: {
      'vorla-macro-appearance-v2': JSON.stringify({ themeKey: 'red', customTheme: null, useCustomTheme: false, compact: true, reduceMotion: false }),
    },
  });
  await go(page, 'Settings');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Export settings' }).click(),
  ]);
  expect(download.suggestedFilename()).toBe('vorla-macro-settings.json');
  const path = await download.path();
  const text = (await import('node:fs')).readFileSync(path, 'utf8');
  const value = JSON.parse(text);
  expect(Object.keys(value)).toEqual(['format', 'version', 'config', 'appearance']);
  expect(value.appearance).toEqual({ themeKey: 'red', customTheme: null, useCustomTheme: false, compact: true, reduceMotion: false });
  expect(text.endsWith('}')).toBe(true);

  // With unsaved changes the export is refused.
  await page.getByRole('combobox', { name: 'Toggle macro key' }).selectOption('f8');
  await expect(page.getByRole('button', { name: 'Export settings' })).toBeDisabled();
  await expect(page.locator('.panel-footer span')).toHaveText('Unsaved changes');
});

const exportFile = (extra: Record<string, unknown> = {}) => ({
  name: 'vorla-macro-settings.json',
  mimeType: 'application/json',
  buffer: Buffer.from(
    JSON.stringify({
      format: 'vorla-macro',
      version: 2,
      config: {
        version: 2,
        selectedMode: 'double',
        toggleKey: 'f9',
        drag: { triggerKey: 'f', dragKey: 'left', scrollDir: 'down', delayMs: 4, settleMs: 15 },
        double: {
          triggerKey: 'v', editKey: 'f', selectKey: 'left', confirmKey: 'f', confirmMode: 'release',
          keyHoldMs: 10, editDelayMs: 35, selectHoldMs: 30, confirmDelayMs: 15, betweenEditsMs: 70,
          cooldownMs: 150, maxLatenessMs: 25, repeatWhileHeld: false,
        },
      },
      ...extra,
    }),
  ),
});

test('settings: import checks in order, then applies config and appearance', async ({ page }) => {
  const { errors } = await openPage(page);
  await go(page, 'Settings');
  const chooser = page.locator('input[type="file"]');
  const toast = page.locator('.toast span');

  await chooser.setInputFiles({ name: 'big.json', mimeType: 'application/json', buffer: Buffer.alloc(200001, 32) });
  await expect(toast).toHaveText('That settings file is too large.');
  await chooser.setInputFiles({ name: 'x.json', mimeType: 'application/json', buffer: Buffer.from('{"format":') });
  await expect(toast).toContainText('JSON');
  await chooser.setInputFiles({ name: 'x.json', mimeType: 'application/json', buffer: Buffer.from('null') });
  await expect(toast).toHaveText('Choose an exported Vorla Macro settings file.');
  expect(await callsOf(page, 'apply_config')).toHaveLength(0);

  // An appearance that is not an object leaves the theme as it is.
  await chooser.setInputFiles(exportFile({ appearance: 'violet' }));
  await expect(toast).toHaveText('Settings imported. Both macros are disarmed.');
  expect(await callsOf(page, 'apply_config')).toHaveLength(1);
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('vorla-macro-appearance-v2'))) ?? '{}').themeKey).toBe('blue');
  await expect(page.getByRole('combobox', { name: 'Toggle macro key' })).toHaveValue('f9');

  // The same file again imports again; this time with an appearance.
  await page.getByRole('button', { name: 'Dismiss notification' }).click();
  await chooser.setInputFiles(exportFile({ appearance: { themeKey: 'nope', compact: true } }));
  await expect(toast).toHaveText('Settings imported. Both macros are disarmed.');
  expect(await callsOf(page, 'apply_config')).toHaveLength(2);
  await expect(page.locator('.app-shell')).toHaveClass(/compact/);

  // A refusal of the native side leaves everything.
  await page.evaluate(() =>
    (window as unknown as { __fake: FakeControls }).__fake.reject('apply_config', 'Toggle key and trigger must differ.'),
  );
  await chooser.setInputFiles(exportFile({ appearance: { themeKey: 'red' } }));
  await expect(toast).toHaveText('Toggle key and trigger must differ.');
  await expect(page.locator('.app-shell')).toHaveClass(/compact/);
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('vorla-macro-appearance-v2'))) ?? '{}').themeKey).toBe('blue');
  expect(errors).toEqual([]);
});

test('settings: an import of a file that can no longer be read says so in the page\'s words', async ({ page }) => {
  // The page's read of a picked file waits until the test lets it go, so that the file can be
  // spoiled between the pick and the read; the read itself and its failure are the browser's.
  await page.addInitScript(() => {
    const w = window as unknown as { __readWaiting?: () => void };
    const read = Blob.prototype.text;
    Blob.prototype.text = function (this: Blob) {
      return new Promise<void>((release) => {
        w.__readWaiting = release;
      }).then(() => read.call(this));
    };
  });
  const { errors } = await openPage(page);
  await go(page, 'Settings');
  const chooser = page.locator('input[type="file"]');
  const toast = page.locator('.toast span');
  const spoilers: [string, (path: string) => void][] = [
    ['removed', (path) => unlinkSync(path)],
    ['changed', (path) => appendFileSync(path, ' ')],
    ['replaced by a folder', (path) => {
      unlinkSync(path);
      mkdirSync(path);
    }],
  ];
  for (const [name, spoil] of spoilers) {
    const folder = mkdtempSync(join(tmpdir(), 'vorla-import-'));
    try {
      const path = join(folder, 'vorla-macro-settings.json');
      writeFileSync(path, exportFile().buffer);
      await chooser.setInputFiles(path);
      await page.waitForFunction(() => Boolean((window as unknown as { __readWaiting?: () => void }).__readWaiting));
      spoil(path);
      await page.evaluate(() => {
        const w = window as unknown as { __readWaiting?: () => void };
        const release = w.__readWaiting;
        w.__readWaiting = undefined;
        release?.();
      });
      await expect(toast, name).toHaveText('The chosen file could not be read.');
      await page.getByRole('button', { name: 'Dismiss notification' }).click();
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }
  expect(await callsOf(page, 'apply_config')).toHaveLength(0);
  expect(errors).toEqual([]);
});

test('settings: default macros load into the form for review', async ({ page }) => {
  await openPage(page, { state: { config: { ...JSON.parse(JSON.stringify((await import('./fixture')).DEFAULTS)), toggleKey: 'f7' } } });
  await go(page, 'Settings');
  await expect(page.locator('.panel-footer span')).toHaveText('Controls saved');
  await page.getByRole('button', { name: 'Load default macros' }).click();
  await expect(page.locator('.toast span')).toHaveText('Defaults loaded into the form. Save to apply.');
  await expect(page.locator('.panel-footer span')).toHaveText('Unsaved changes');
  await page.getByRole('button', { name: 'Save controls' }).click();
  await expect(page.locator('.toast span')).toHaveText('Settings saved. Macro is disarmed.');
  await expect(page.locator('.panel-footer span')).toHaveText('Controls saved');
});

// ---------------------------------------------------------------------------------------------
// Appearance page and colour studio

const shellVar = (page: Page, name: string) =>
  page.locator('.app-shell').evaluate((element, n) => (element as HTMLElement).style.getPropertyValue(n), name);

test('appearance: presets, the saved custom theme and the reset', async ({ page }) => {
  const { errors } = await openPage(page);
  await go(page, 'Appearance');
  await expect(page.locator('.theme-card')).toHaveCount(12);
  await page.getByRole('button', { name: /Crimson/ }).click();
  await expect(page.getByRole('button', { name: /Crimson/ })).toHaveAttribute('aria-pressed', 'true');
  expect(await shellVar(page, '--theme-accent')).toBe('#FB7185');
  await expect(page.locator('.status-pill')).toHaveText('Crimson');

  // Shadow strength 40 starts a custom theme from the preset.
  await page.getByRole('slider', { name: 'Shadow strength' }).fill('40');
  await expect(page.locator('.theme-studio-state')).toHaveText('Custom theme active · auto-saved');
  expect(await shellVar(page, '--panel-shadow')).toBe('0 18px 36px rgba(0, 0, 0, 0.4)');
  const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('vorla-macro-appearance-v2'))) ?? '{}');
  expect(stored.customTheme.overlayOpacity).toBe(74);
  expect(stored.customTheme.colors.accent).toBe('#FB7185');

  // A preset keeps the custom theme saved; "Use saved custom theme" brings it back.
  await page.getByRole('button', { name: /Emerald/ }).click();
  await expect(page.locator('.theme-studio-state')).toHaveText('Preset active');
  await page.getByRole('button', { name: 'Use saved custom theme' }).click();
  await expect(page.locator('.status-pill')).toHaveText('Custom theme');
  await page.getByRole('button', { name: 'Reset to preset' }).click();
  await expect(page.getByRole('button', { name: 'Use saved custom theme' })).toHaveCount(0);
  expect(errors).toEqual([]);
});

test('colour studio by pointer and keyboard', async ({ page }) => {
  const { errors } = await openPage(page);
  await go(page, 'Appearance');
  const wheel = page.getByRole('slider', { name: 'Accent & icons colour wheel' });
  const hex = page.locator('#theme-hex');
  await expect(hex).toHaveValue('#55C5F5');
  // The top of the rim is red at full saturation (brightness stays that of the colour).
  await page.getByRole('slider', { name: 'Accent & icons brightness' }).fill('100');
  await wheel.scrollIntoViewIfNeeded();
  const area = await box(page, '.theme-wheel');
  const cx = area.left + area.width / 2;
  const cy = area.top + area.height / 2;
  await page.mouse.click(cx, area.top + 1);
  await expect(wheel).toHaveAttribute('aria-valuenow', '0');
  await expect(hex).toHaveValue(/^#FF0[0-9A-F]0[0-9A-F]$/);
  await expect(page.locator('.theme-studio-state')).toHaveText('Custom theme active · auto-saved');

  // A drag along the rim follows the pointer: the right of the rim is hue 90.
  await page.mouse.move(cx, area.top + 2);
  await page.mouse.down();
  await page.mouse.move(cx + area.width / 2 - 2, cy, { steps: 5 });
  await page.mouse.up();
  await expect(wheel).toHaveAttribute('aria-valuenow', '90');
  // The exact centre keeps the hue and gives a grey.
  await page.mouse.click(cx, cy);
  await expect(wheel).toHaveAttribute('aria-valuetext', 'Hue 90, saturation 0 percent');
  await expect(hex).toHaveValue('#FFFFFF');

  // At brightness 0 every pick is black, and raising the brightness brings the pick back.
  await page.getByRole('slider', { name: 'Accent & icons brightness' }).fill('0');
  await wheel.scrollIntoViewIfNeeded();
  const dark = await box(page, '.theme-wheel');
  await page.mouse.click(dark.left + dark.width - 2, dark.top + dark.height / 2);
  await expect(hex).toHaveValue('#000000');
  await page.getByRole('slider', { name: 'Accent & icons brightness' }).fill('100');
  await expect(hex).toHaveValue(/^#[7-8][0-9A-F]FF0[0-9A-F]$/);
  await expect(wheel).toHaveAttribute('aria-valuenow', '90');
  await page.mouse.click(dark.left + dark.width / 2, dark.top + dark.height / 2);

  // Keyboard on the wheel: Shift+ArrowLeft from 90 to 80, ArrowUp adds saturation.
  await wheel.focus();
  await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('Shift+ArrowUp');
  await expect(wheel).toHaveAttribute('aria-valuetext', 'Hue 80, saturation 10 percent');

  // The hex field: three digits apply on Enter, an invalid text is marked, Escape restores.
  await hex.fill('abc');
  await expect(hex).toHaveAttribute('aria-invalid', 'false');
  await hex.press('Enter');
  expect(await shellVar(page, '--theme-accent')).toBe('#AABBCC');
  await hex.fill('#12345');
  await expect(hex).toHaveAttribute('aria-invalid', 'true');
  await expect(page.locator('#theme-hex-help')).toHaveText('Enter a valid hex colour, such as #55C5F5.');
  await hex.press('Escape');
  await expect(hex).toHaveValue('#AABBCC');
  expect(errors).toEqual([]);
});

test('colour studio: leaving the hex field untouched keeps the preset and the saved theme', async ({ page }) => {
  const saved = {
    themeKey: 'blue',
    customTheme: { colors: { accent: '#112233' }, shadowOpacity: 10, overlayOpacity: 50 },
    useCustomTheme: false,
    compact: false,
    reduceMotion: false,
  };
  await openPage(page, { storage: { 'vorla-macro-appearance-v2': JSON.stringify(saved) } });
  await go(page, 'Appearance');
  const hex = page.locator('#theme-hex');
  await hex.focus();
  await hex.press('Enter');
  await hex.blur();
  await expect(page.locator('.theme-studio-state')).toHaveText('Preset active');
  const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('vorla-macro-appearance-v2'))) ?? '{}');
  expect(stored.customTheme.colors.accent).toBe('#112233');
  expect(stored.useCustomTheme).toBe(false);
});

// ---------------------------------------------------------------------------------------------
// Layout at the window sizes the window can take, the options and screenshots

test('breakpoints: each side of every width the window reaches', async ({ page }) => {
  await openPage(page);
  const at = async (width: number, height = 850) => page.setViewportSize({ width, height });
  const px = (text: string) => parseFloat(text);

  await go(page, 'Settings');
  await at(1121);
  expect((await box(page, '.sidebar')).width).toBe(238);
  expect((await style(page, '.fields-grid', 'grid-template-columns')).split(' ')).toHaveLength(2);
  await at(1120);
  expect((await box(page, '.sidebar')).width).toBe(215);
  expect((await style(page, '.fields-grid', 'grid-template-columns')).split(' ')).toHaveLength(1);

  await at(1450);
  expect(await style(page, '.panel', 'padding-top')).toBe('26px');
  await at(1449);
  expect(await style(page, '.panel', 'padding-top')).toBe('22px');

  // The macro pages' help column: 300 from 1450 pixels on, 260 below, 225 at 1120 and less.
  await go(page, 'Drag macro');
  const help = async () => (await style(page, '.content-grid', 'grid-template-columns')).split(' ').at(-1);
  await at(1450);
  expect(await help()).toBe('300px');
  await at(1449);
  expect(await help()).toBe('260px');
  await at(1121);
  expect(await help()).toBe('260px');
  expect(await style(page, 'main', 'padding-left')).toBe('36px');
  await at(1120);
  expect(await help()).toBe('225px');
  expect(await style(page, 'main', 'padding-left')).toBe('25px');
  expect(await style(page, 'main', 'padding-top')).toBe('28px');
  expect(await style(page, '.page-heading h1', 'font-size')).toBe('32px');

  await go(page, 'Appearance');
  await at(1181);
  expect(await style(page, '.theme-wheel', 'max-width')).toBe('230px');
  expect((await style(page, '.theme-grid', 'grid-template-columns')).split(' ')).toHaveLength(4);
  await at(1180);
  expect(await style(page, '.theme-wheel', 'max-width')).toBe('190px');
  expect(await style(page, '.theme-studio-body', 'column-gap')).toBe('18px');
  await at(1120);
  expect((await style(page, '.theme-grid', 'grid-template-columns')).split(' ')).toHaveLength(3);

  await go(page, 'Home');
  await at(1001);
  expect(await style(page, '.home-hero', 'padding-top')).toBe('56px');
  await at(1000);
  expect(await style(page, '.home-hero', 'padding-top')).toBe('32px');
  expect(await style(page, '.home-title', 'font-size')).toBe('44px');

  // The smallest window: nothing is wider than the window.
  await at(920, 650);
  for (const name of ['Home', 'Drag macro', 'Double edit', 'Appearance', 'Settings']) {
    await go(page, name);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    expect(overflow, name).toBeLessThanOrEqual(0);
  }
  expect(px(await style(page, '.sidebar', 'width'))).toBe(215);
});

test('reduce motion and compact layout', async ({ page }) => {
  await openPage(page);
  await go(page, 'Appearance');
  expect(await style(page, '.toggle-row .switch', 'transition-duration')).not.toBe('0s');
  await page.getByRole('switch', { name: /Reduce motion/ }).click();
  await page.getByRole('switch', { name: /Compact layout/ }).click();
  await expect(page.locator('.app-shell')).toHaveClass(/reduce-motion/);
  for (const selector of ['.toggle-row .switch', '.theme-card', 'button.primary, .theme-studio button']) {
    const duration = await style(page, selector, 'transition-duration');
    expect(duration.split(',').every((d) => parseFloat(d) === 0), selector).toBe(true);
  }
  expect(await style(page, 'main', 'padding-top')).toBe('24px');
  expect(await style(page, '.panel', 'padding-top')).toBe('17px');

  await go(page, 'Home');
  await page.getByRole('button', { name: 'Start / restart tutorial' }).click();
  expect(await style(page, '.tutorial-panel', 'animation-name')).toBe('none');
  expect(parseFloat(await style(page, '.tutorial-spotlight', 'transition-duration'))).toBe(0);
});

test('screenshots of every page at both sizes', async ({ page }) => {
  await openPage(page);
  const pages: [string, string][] = [
    ['home', 'Home'],
    ['drag', 'Drag macro'],
    ['double', 'Double edit'],
    ['appearance', 'Appearance'],
    ['settings', 'Settings'],
  ];
  for (const [width, height] of [
    [1240, 850],
    [920, 650],
  ]) {
    await page.setViewportSize({ width, height });
    for (const [name, label] of pages) {
      await go(page, label);
      await keepScreenshot(page, `${name}-${width}x${height}.png`);
      if (name === 'appearance' || name === 'settings' || name === 'home') {
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await keepScreenshot(page, `${name}-end-${width}x${height}.png`);
      }
    }
    await go(page, 'Home');
    await page.getByRole('button', { name: 'Start / restart tutorial' }).click();
    await page.getByRole('dialog').getByRole('button', { name: /Next step/ }).click();
    await page.waitForTimeout(400);
    await keepScreenshot(page, `tutorial-${width}x${height}.png`);
    await page.keyboard.press('Escape');
  }
});

test('settings in preview mode: native actions disabled, the export holds the page defaults', async ({ page }) => {
  const { errors } = await openPage(page, { preview: true });
  await go(page, 'Settings');
  for (const name of ['Import settings', 'Load default macros', 'Save controls']) {
    await expect(page.getByRole('button', { name })).toBeDisabled();
  }
  for (const row of await page.getByRole('switch').all()) await expect(row).toBeDisabled();
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Export settings' }).click(),
  ]);
  const text = (await import('node:fs')).readFileSync(await download.path(), 'utf8');
  const { DEFAULTS } = await import('./fixture');
  expect(JSON.stringify(JSON.parse(text).config)).toBe(JSON.stringify(DEFAULTS));
  expect(errors).toEqual([]);
});
