import { callsOf, expect, openPage, test } from './fixture';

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
