// The page with the program's answers late or refused: what the user saved or typed is
// never lost to them.

import type { Page } from '@playwright/test';
import { callsOf, DEFAULTS, expect, keepScreenshot, openPage, test, type FakeControls } from './fixture';

const nav = (page: Page, name: string | RegExp) =>
  page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name });

const fake = (page: Page, call: 'release' | 'hold' | 'clear', cmd: string) =>
  page.evaluate(
    ([name, command]) => (window as unknown as { __fake: FakeControls }).__fake[name](command),
    [call, cmd] as const,
  );

// Stored settings that differ from the defaults.
const SAVED = { ...DEFAULTS, toggleKey: 'f8', drag: { ...DEFAULTS.drag, delayMs: 40 } };

test('a save before the start-up read lands cannot write the defaults over the saved settings', async ({ page }) => {
  const { errors } = await openPage(page, { state: { config: SAVED }, hold: ['get_state'] });
  await nav(page, 'Drag macro').click();
  await page.getByLabel('Drag delay milliseconds').fill('99');
  await expect(page.locator('.save-bar')).toContainText('Loading macro settings…');
  await expect(page.getByRole('button', { name: 'Save settings' })).toBeDisabled();
  await expect(page.getByRole('button', { name: 'Discard' })).toBeDisabled();
  await keepScreenshot(page, 'drag-loading-1240x850.png');
  await nav(page, 'Settings').click();
  for (const name of ['Save controls', 'Export settings', 'Import settings', 'Load default macros']) {
    await expect(page.getByRole('button', { name })).toBeDisabled();
  }
  await expect(page.locator('.panel-footer span')).toHaveText('Loading macro settings…');

  await fake(page, 'release', 'get_state');
  await expect(page.getByRole('combobox', { name: 'Toggle macro key' })).toHaveValue('f8');
  await expect(page.locator('.panel-footer span')).toHaveText('Unsaved changes');
  await page.getByRole('button', { name: 'Save controls' }).click();
  await expect(page.locator('.toast span')).toHaveText('Settings saved. Macro is disarmed.');
  expect(await callsOf(page, 'apply_config')).toEqual([
    { config: { ...SAVED, drag: { ...SAVED.drag, delayMs: 99 } } },
  ]);
  expect(errors).toEqual([]);
});

test('a failed start-up read says why until Retry reads the settings', async ({ page }) => {
  const { errors } = await openPage(page, { reject: { get_state: 'The engine is not running.' } });
  const alert = page.locator('.banner.error');
  await expect(alert).toContainText('The engine is not running.');
  await nav(page, 'Double edit').click();
  await expect(page.locator('.save-bar')).toContainText('The engine is not running.');
  await expect(page.getByRole('button', { name: 'Arm macro' })).toBeDisabled();
  await keepScreenshot(page, 'double-load-failed-1240x850.png');
  await nav(page, 'Settings').click();
  await expect(page.getByRole('button', { name: 'Export settings' })).toBeDisabled();
  await keepScreenshot(page, 'settings-load-failed-1240x850.png');

  await fake(page, 'clear', 'get_state');
  const reads = (await callsOf(page, 'get_state')).length;
  await alert.getByRole('button', { name: 'Retry' }).click();
  await expect(alert).toHaveCount(0);
  await expect(page.locator('.panel-footer span')).toHaveText('Controls saved');
  await expect(page.getByRole('button', { name: 'Export settings' })).toBeEnabled();
  expect(await callsOf(page, 'get_state')).toHaveLength(reads + 1);
  // The user's own page stays; the page stored before is not forced on them.
  await expect(page.locator('h1')).toHaveText('Settings.');
  expect(errors).toEqual([]);
});

test('a late start-up read leaves the user on the page they went to', async ({ page }) => {
  const storage = { 'vorla-macro-page': 'double' };
  await openPage(page, { storage, hold: ['get_state'] });
  await nav(page, 'Settings').click();
  await fake(page, 'release', 'get_state');
  await expect(page.locator('.panel-footer span')).toHaveText('Controls saved');
  await expect(page.locator('h1')).toHaveText('Settings.');

  // The tutorial's spotlight keeps its element on the page.
  const second = await page.context().newPage();
  await openPage(second, { storage, hold: ['get_state'] });
  await second.getByRole('button', { name: 'Start / restart tutorial' }).click();
  await fake(second, 'release', 'get_state');
  await expect(second.locator('.sidebar-card strong')).toHaveText('Standing by');
  await expect(second.getByRole('dialog')).toBeVisible();
  await expect(second.locator('[data-tour="home-hero"]')).toBeVisible();
  // Only once the read has landed is the page stored.
  await expect
    .poll(() => second.evaluate(() => window.localStorage.getItem('vorla-macro-page')))
    .toBe('home');
});

test('a Stop all that ends while a save is pending leaves Save off until the save ends', async ({ page }) => {
  await openPage(page);
  await nav(page, 'Drag macro').click();
  await page.getByLabel('Drag delay milliseconds').fill('12');
  await fake(page, 'hold', 'apply_config');
  const save = page.getByRole('button', { name: 'Save settings' });
  await save.click();
  await page.getByRole('button', { name: 'Stop all' }).click();
  await expect.poll(() => callsOf(page, 'stop_macro')).toHaveLength(1);
  await expect(save).toBeDisabled();
  await fake(page, 'release', 'apply_config');
  await expect(page.locator('.toast span')).toHaveText('Settings saved. Macro is disarmed.');
  expect(await callsOf(page, 'apply_config')).toHaveLength(1);
});

test('edits made while a save or an arm is on its way stay in the form', async ({ page }) => {
  const { errors } = await openPage(page);
  await nav(page, 'Drag macro').click();
  await page.getByLabel('Drag delay milliseconds').fill('12');
  await fake(page, 'hold', 'apply_config');
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.getByLabel('Release cooldown milliseconds').fill('30');
  await fake(page, 'release', 'apply_config');
  await expect(page.locator('.toast span')).toHaveText('Settings saved. Macro is disarmed.');
  await expect(page.getByLabel('Release cooldown milliseconds')).toHaveValue('30');
  await expect(page.getByLabel('Drag delay milliseconds')).toHaveValue('12');
  await expect(page.getByText('You have unsaved changes')).toBeVisible();
  expect(await callsOf(page, 'apply_config')).toHaveLength(1);

  await page.getByRole('button', { name: 'Discard' }).click();
  await fake(page, 'hold', 'toggle_macro');
  await page.getByRole('button', { name: 'Arm macro' }).click();
  await page.getByLabel('Drag delay milliseconds').fill('50');
  await fake(page, 'release', 'toggle_macro');
  await expect(page.getByRole('button', { name: 'Disarm macro' })).toBeEnabled();
  await expect(page.getByLabel('Drag delay milliseconds')).toHaveValue('50');
  await expect(page.getByText('You have unsaved changes')).toBeVisible();
  expect(errors).toEqual([]);
});
