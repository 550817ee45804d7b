import { callsOf, DEFAULTS, expect, openPage, test } from './fixture';

test('preview mode: no shell, the defaults, every native action without effect', async ({ page }) => {
  const { errors } = await openPage(page, {
    preview: true,
    storage: { 'vorla-macro-page': 'drag' },
  });
  await expect(page.locator('.banner').first()).toHaveText(
    'UI preview. Launch the desktop app to use the macros.',
  );
  await expect(page.locator('.sidebar-card strong')).toHaveText('Desktop preview');
  // The page always opens on home in preview mode.
  await expect(page.getByRole('button', { name: 'Home' })).toHaveAttribute('aria-current', 'page');
  await page.getByRole('button', { name: 'Stop all' }).click();
  await page.getByRole('button', { name: 'Quit app' }).click();
  await page.getByRole('navigation').getByRole('button', { name: 'Drag macro' }).click();
  expect(await page.evaluate(() => window.localStorage.getItem('vorla-macro-draft'))).toBeNull();
  expect(errors).toEqual([]);
});

test('start-up: subscribes, reads the state and the preferences once', async ({ page }) => {
  const { errors } = await openPage(page);
  await expect(page.locator('.sidebar-card strong')).toHaveText('Standing by');
  expect(await callsOf(page, 'listen:macro-status')).toHaveLength(1);
  expect(await callsOf(page, 'get_state')).toHaveLength(1);
  expect(await callsOf(page, 'get_prefs')).toHaveLength(1);
  expect(errors).toEqual([]);
});

test('preview mode keeps every native action of the macro pages off', async ({ page }) => {
  await openPage(page, { preview: true });
  await page.getByRole('navigation').getByRole('button', { name: /Double edit/ }).click();
  await expect(page.getByRole('button', { name: 'Arm macro' })).toBeDisabled();
  await expect(page.getByRole('button', { name: 'Run dry check' })).toBeDisabled();
  await page.getByLabel('Key hold milliseconds').fill('12');
  await expect(page.getByRole('button', { name: 'Save settings' })).toBeDisabled();
  await expect(page.getByRole('button', { name: 'Discard' })).toBeEnabled();
});

test('start-up restores the stored form and page; a failed read restores nothing', async ({ page }) => {
  const draft = { ...DEFAULTS, double: { ...DEFAULTS.double, betweenEditsMs: 90 } };
  const storage = {
    'vorla-macro-draft': JSON.stringify(draft),
    'vorla-macro-page': 'double',
  };
  const { errors } = await openPage(page, { storage });
  await expect(page.locator('h1')).toHaveText('Double edit.');
  await expect(page.getByLabel('Between edits milliseconds')).toHaveValue('90');
  await expect(page.getByText('You have unsaved changes')).toBeVisible();
  expect(errors).toEqual([]);

  const second = await page.context().newPage();
  await openPage(second, { storage, reject: { get_state: 'The engine is not running.' } });
  await expect(second.getByRole('status')).toContainText('The engine is not running.');
  await expect(second.getByRole('button', { name: 'Home' })).toHaveAttribute('aria-current', 'page');
  // The form stays at the defaults and nothing is stored over the draft.
  expect(await second.evaluate(() => window.localStorage.getItem('vorla-macro-draft'))).toBe(
    JSON.stringify(draft),
  );
});
