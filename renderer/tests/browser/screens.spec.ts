import { expect, keepScreenshot, openPage, test } from './fixture';

// One screenshot of each macro page per size and run, kept under build/page-screenshots.
for (const [width, height] of [
  [1240, 850],
  [920, 650],
] as const) {
  test(`macro pages at ${width}x${height}`, async ({ page }) => {
    await page.setViewportSize({ width, height });
    const { errors } = await openPage(page, {
      state: {
        armed: 'double',
        lastRun: {
          status: 'complete',
          dry: true,
          durationMs: 251.37,
          maxLatenessMs: 0.5,
          samples: [],
        },
      },
    });
    await page.getByRole('navigation').getByRole('button', { name: 'Drag macro' }).click();
    await expect(page.locator('h1')).toHaveText('Drag macro.');
    await keepScreenshot(page, `drag-${width}x${height}.png`);
    await page.getByRole('navigation').getByRole('button', { name: /Double edit/ }).click();
    await page.locator('.run-results').scrollIntoViewIfNeeded();
    await expect(page.locator('.run-results')).toBeVisible();
    await keepScreenshot(page, `double-${width}x${height}.png`);
    // Nothing wider than the window.
    const overflow = await page.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
    );
    expect(overflow).toBeLessThanOrEqual(0);
    expect(errors).toEqual([]);
  });
}
