import type { Page } from '@playwright/test';
import { callsOf, DEFAULTS, expect, openPage, test, type FakeControls } from './fixture';

const nav = (page: Page, name: string | RegExp) =>
  page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name });

const control = <T,>(page: Page, fn: (fake: FakeControls, arg: any) => T, arg?: unknown) =>
  page.evaluate(
    ([source, value]) =>
      // Playwright passes functions as text; rebuild it in the page.
      (0, eval)(`(${source})`)((window as any).__fake, value),
    [fn.toString(), arg] as const,
  );

// A side button as the browser delivers it (3 = back, 4 = forward).
async function sideButton(page: Page, button: 'back' | 'forward') {
  const cdp = await page.context().newCDPSession(page);
  for (const type of ['mousePressed', 'mouseReleased'] as const) {
    await cdp.send('Input.dispatchMouseEvent', { type, button, x: 600, y: 300, clickCount: 1 });
  }
}

test.describe('macro pages', () => {
  test('save sends the whole form and takes the native answer', async ({ page }) => {
    const { errors } = await openPage(page);
    await nav(page, 'Drag macro').click();
    const save = page.getByRole('button', { name: 'Save settings' });
    await expect(save).toBeDisabled();
    await page.getByLabel('Drag delay milliseconds').fill('600');
    await expect(page.locator('.stat-grid strong').nth(1)).toContainText('600');
    await expect(page.getByText('You have unsaved changes')).toBeVisible();
    // Arming waits for the save.
    await expect(page.getByRole('button', { name: 'Arm macro' })).toBeDisabled();

    await control(page, (f) => f.reject('apply_config', 'Drag delay must be between 0 and 500 ms.'));
    await save.click();
    await expect(page.getByRole('status')).toContainText('Drag delay must be between 0 and 500 ms.');
    await expect(page.getByText('You have unsaved changes')).toBeVisible();

    await control(page, (f) => f.clear('apply_config'));
    await page.getByLabel('Drag delay milliseconds').fill('12');
    await save.click();
    await expect(page.getByRole('status')).toContainText('Settings saved. Macro is disarmed.');
    await expect(page.getByText('All macro settings saved')).toBeVisible();
    const sent = await callsOf(page, 'apply_config');
    expect(sent.at(-1)).toEqual({ config: { ...DEFAULTS, drag: { ...DEFAULTS.drag, delayMs: 12 } } });
    expect(errors).toEqual([]);
  });

  test('discard returns to the saved settings', async ({ page }) => {
    await openPage(page);
    await nav(page, /Double edit/).click();
    await page.getByLabel('Confirm method').selectOption('key');
    await expect(page.locator('.stat-grid strong').first()).toContainText('270');
    await expect(page.getByLabel('Confirm input', { exact: true })).toBeVisible();
    await page.getByRole('button', { name: 'Discard' }).click();
    await expect(page.locator('.stat-grid strong').first()).toContainText('250');
    await expect(page.getByLabel('Confirm input', { exact: true })).toHaveCount(0);
  });

  test('arm, disarm, stop all, and the engine card following pushed states', async ({ page }) => {
    const { errors } = await openPage(page);
    await nav(page, 'Drag macro').click();
    await page.getByRole('button', { name: 'Arm macro' }).click();
    await expect(page.locator('.page-heading .status-pill')).toHaveText('Armed');
    await expect(page.locator('.sidebar-card strong')).toHaveText('Armed & ready');
    expect(await callsOf(page, 'toggle_macro')).toEqual([{ mode: 'drag' }]);

    await control(page, (f) => f.pushState({ running: true }));
    await expect(page.locator('.sidebar-card strong')).toHaveText('Running sequence');
    await control(page, (f) => f.pushState({ running: false }));

    // The other page's button arms that macro instead.
    await nav(page, /Double edit/).click();
    await expect(page.getByRole('button', { name: 'Arm macro' })).toBeEnabled();
    await page.getByRole('button', { name: 'Arm macro' }).click();
    await expect(page.locator('.sidebar-card small').first()).toHaveText('Double edit selected');

    await page.getByRole('button', { name: 'Disarm macro' }).click();
    await expect(page.locator('.sidebar-card strong')).toHaveText('Standing by');
    expect(await callsOf(page, 'stop_macro')).toHaveLength(1);

    await control(page, (f) => f.reject('stop_macro', 'Engine is busy.'));
    await page.getByRole('button', { name: 'Stop all' }).click();
    await expect(page.getByRole('status')).toContainText('Engine is busy.');
    expect(errors).toEqual([]);
  });

  test('actions wait while one is in progress; arming is off until the engine is ready', async ({ page }) => {
    await openPage(page, { state: { ready: false } });
    await nav(page, 'Drag macro').click();
    await expect(page.locator('.sidebar-card strong')).toHaveText('Starting…');
    await expect(page.getByRole('button', { name: 'Arm macro' })).toBeDisabled();
    await control(page, (f) => f.pushState({ ready: true }));
    await control(page, (f) => f.hold('toggle_macro'));
    await page.getByRole('button', { name: 'Arm macro' }).click();
    await expect(page.getByRole('button', { name: 'Arm macro' })).toBeDisabled();
    await expect(page.getByRole('button', { name: 'Stop all' })).toBeEnabled();
    await control(page, (f) => f.release('toggle_macro'));
    await expect(page.getByRole('button', { name: 'Disarm macro' })).toBeEnabled();
  });

  test('the dry check and its report, nulls included', async ({ page }) => {
    const { errors } = await openPage(page);
    await nav(page, /Double edit/).click();
    const run = page.getByRole('button', { name: 'Run dry check' });
    await expect(page.locator('.run-results')).toHaveCount(0);
    await run.click();
    expect(await callsOf(page, 'dry_run')).toHaveLength(1);
    await control(page, (f) =>
      f.pushState({
        lastRun: {
          status: 'late',
          dry: true,
          durationMs: null,
          maxLatenessMs: null,
          samples: [{ at: 0, actual: null, key: 'f', down: true }],
        },
      }),
    );
    const results = page.locator('.run-results');
    await expect(results).toContainText('Dry check');
    await expect(results).toContainText('Timing stopped');
    await expect(results.locator('strong').nth(1)).toHaveText('— ms');
    await expect(results.locator('strong').nth(2)).toHaveText('— ms');

    await control(page, (f) =>
      f.pushState({
        lastRun: { status: 'complete', dry: false, durationMs: 251.37, maxLatenessMs: 0.5, samples: [] },
      }),
    );
    await expect(results).toContainText('Last macro');
    await expect(results.locator('strong').nth(0)).toHaveClass(/success-text/);
    await expect(results.locator('strong').nth(1)).toHaveText('251.4 ms');
    await expect(results.locator('strong').nth(2)).toHaveText('0.50 ms');

    // Unsaved edits or a run in progress turn it off.
    await page.getByLabel('Between edits milliseconds').fill('80');
    await expect(run).toBeDisabled();
    await page.getByRole('button', { name: 'Discard' }).click();
    await expect(run).toBeEnabled();
    await control(page, (f) => f.pushState({ running: true }));
    await expect(run).toBeDisabled();
    expect(errors).toEqual([]);
  });

  test('timing box: empty while typed in, the last value back on leaving, no leading zero', async ({ page }) => {
    await openPage(page);
    await nav(page, /Double edit/).click();
    const length = page.locator('.stat-grid strong').first();
    const hold = page.getByLabel('Key hold milliseconds');
    await hold.fill('');
    await expect(hold).toHaveValue('');
    await expect(length).toContainText('250');
    await hold.press('7');
    await expect(hold).toHaveValue('7');
    await expect(length).toContainText('244');
    await hold.fill('');
    await hold.blur();
    await expect(hold).toHaveValue('7');
    await expect(length).toContainText('244');

    // A digit typed after a 0 replaces it.
    const edit = page.getByLabel('Edit to selection milliseconds');
    await edit.fill('0');
    await edit.press('End');
    await edit.press('5');
    await expect(edit).toHaveValue('5');
    await expect(page.getByLabel('Edit to selection slider')).toHaveValue('5');
  });

  test('banners: the error before the warning', async ({ page }) => {
    await openPage(page, { state: { error: 'Windows rejected an input.', warning: 'Settings file unreadable.' } });
    const alerts = page.locator('.banner.error');
    await expect(alerts).toHaveCount(1);
    await expect(alerts).toContainText('Windows rejected an input.');
    await control(page, (f) => f.pushState({ error: '' }));
    await expect(alerts).toContainText('Settings file unreadable.');
    await control(page, (f) => f.pushState({ warning: '' }));
    await expect(alerts).toHaveCount(0);
  });

  test('title bar: window buttons, and a drag region left to the shell', async ({ page }) => {
    await openPage(page);
    await expect(page.locator('.titlebar')).toHaveAttribute('data-vorla-drag-region', '');
    await expect(page.locator('.titlebar > span')).toHaveAttribute('data-vorla-drag-region', '');
    await page.getByRole('button', { name: 'Minimize' }).click();
    await page.getByRole('button', { name: 'Maximize' }).click();
    // The page itself sends nothing for a press on the region: the shell's script does.
    await page.locator('.titlebar').dblclick({ position: { x: 400, y: 18 } });
    await page.getByRole('button', { name: 'Quit app' }).click();
    const names = await page.evaluate(() => (window as any).__fake.calls.map((c: { cmd: string }) => c.cmd));
    expect(names.filter((n: string) => n.startsWith('win_') || n.startsWith('shell_'))).toEqual([
      'win_minimize',
      'win_maximize',
      'win_close',
    ]);
  });
});

test.describe('key pickers', () => {
  test('record by keyboard: by position, Escape keeps the value, unnamed keys are ignored', async ({ page }) => {
    const { errors } = await openPage(page);
    await nav(page, 'Drag macro').click();
    const trigger = page.getByLabel('Trigger key', { exact: true });
    const record = page.getByRole('button', { name: 'Record Trigger key' });

    await record.click();
    await expect(record).toHaveText('Press key…');
    await expect(page.getByText('Press a key. Escape cancels.')).toBeVisible();
    await page.keyboard.press('Minus');
    await expect(record).toHaveClass(/listening/);
    await page.keyboard.press('Escape');
    await expect(record).toHaveText('Record');
    await expect(trigger).toHaveValue('f');

    await record.click();
    await page.keyboard.press('KeyG');
    await expect(trigger).toHaveValue('g');
    await expect(record).not.toHaveClass(/listening/);

    await record.click();
    await page.keyboard.press('ControlRight');
    await expect(trigger).toHaveValue('rctrl');

    // A second click on the button ends recording.
    await record.click();
    await record.click();
    await expect(record).toHaveText('Record');

    // Leaving the window ends it too.
    await record.click();
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await expect(record).toHaveText('Record');
    expect(errors).toEqual([]);
  });

  test('side buttons: a trigger records them, an output swallows them', async ({ page }) => {
    await openPage(page);
    await nav(page, 'Drag macro').click();
    const record = page.getByRole('button', { name: 'Record Trigger key' });
    await record.click();
    await sideButton(page, 'back');
    await expect(page.getByLabel('Trigger key', { exact: true })).toHaveValue('mouse4');
    await record.click();
    await sideButton(page, 'forward');
    await expect(page.getByLabel('Trigger key', { exact: true })).toHaveValue('mouse5');
    // The page was not sent back or forward.
    expect(new URL(page.url()).pathname).toBe('/index.html');

    const output = page.getByRole('button', { name: 'Record Drag input' });
    await output.click();
    await sideButton(page, 'back');
    await expect(output).toHaveClass(/listening/);
    await expect(page.getByLabel('Drag input', { exact: true })).toHaveValue('left');
    await page.keyboard.press('KeyH');
    await expect(page.getByLabel('Drag input', { exact: true })).toHaveValue('h');
  });

  test('one picker records at a time', async ({ page }) => {
    await openPage(page);
    await nav(page, /Double edit/).click();
    const edit = page.getByRole('button', { name: 'Record Edit input' });
    const select = page.getByRole('button', { name: 'Record Selection input' });
    await edit.click();
    await select.click();
    await expect(edit).not.toHaveClass(/listening/);
    await expect(select).toHaveClass(/listening/);
    await page.keyboard.press('KeyQ');
    await expect(page.getByLabel('Selection input', { exact: true })).toHaveValue('q');
    await expect(page.getByLabel('Edit input', { exact: true })).toHaveValue('f');
  });

  test('a recorded name outside the list shows as itself', async ({ page }) => {
    await openPage(page);
    await nav(page, 'Drag macro').click();
    await page.getByRole('button', { name: 'Record Drag input' }).click();
    await page.keyboard.press('ScrollLock');
    const output = page.getByLabel('Drag input', { exact: true });
    await expect(output).toHaveValue('scrolllock');
    await expect(output.locator('option:checked')).toHaveText('SCROLLLOCK');
  });
});
