import { expect, test } from '@playwright/test';
import { dismissToasts, expectFits, expectReflows, openWithTheme, pageLoaded, runAnalysis, shot, themeIds, walkEveryScreen } from './helpers';

for (const theme of themeIds) {
  test(`every screen and dialog fits without page scroll in the ${theme} theme`, async ({ page }, testInfo) => {
    await openWithTheme(page, theme);
    await expect(page.locator('html')).toHaveAttribute('data-theme', theme === 'current' ? '' : theme);
    const capture = async (name: string) => {
      await expectFits(page);
      await shot(page, testInfo, `${theme}-${name}`);
    };

    await walkEveryScreen(page, capture);
  });
}

// Large windows: nothing stretched apart or left at one edge; the pictures are for looking at.
for (const [width, height] of [[1366, 768], [1920, 1080]]) {
  test(`every screen and dialog fits at ${width}x${height}`, async ({ page }, testInfo) => {
    test.skip(testInfo.project.name !== '840x560', 'the size is set here; one run is enough');
    await page.setViewportSize({ width, height });
    await openWithTheme(page, 'zeon');
    await walkEveryScreen(page, async (name) => {
      await expectFits(page);
      await shot(page, testInfo, `zeon-${name}`);
    });
  });
}

// Zoomed in (400 % of a 1280 px window is 320 px) the page reflows into one column that scrolls only vertically.
for (const width of [320, 480, 700]) {
  test(`every screen and dialog reflows at ${width} px wide`, async ({ page }, testInfo) => {
    test.skip(testInfo.project.name !== '840x560', 'the width is set here; one run is enough');
    await page.setViewportSize({ width, height: 560 });
    await openWithTheme(page, 'zeon');
    await walkEveryScreen(page, async (name) => {
      await expectReflows(page);
      await shot(page, testInfo, `reflow-${name}`);
    });
  });
}

test('the chosen theme survives a reload', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  // A first start is in Zeon, and the screen names that theme, not another.
  await expect(page.getByTestId('theme-in-use')).toContainText('Kullanılan tema: Zeon.');
  await expect(page.getByRole('radio', { name: /Zeon/ })).toHaveAttribute('aria-checked', 'true');
  const light = page.getByRole('radio', { name: /Açık tema/ });
  await light.click();
  await expect(page.getByTestId('theme-in-use')).toContainText('Kullanılan tema: Açık tema.');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  expect(await page.evaluate(() => localStorage.getItem('zenvora-cleaner-theme'))).toBe('light');

  await page.reload();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await expect(page.getByRole('radio', { name: /Açık tema/ })).toHaveAttribute('aria-checked', 'true');

  await page.getByRole('radio', { name: /Koyu mavi tema/ }).click();
  await page.reload();
  await expect(page.locator('html')).toHaveAttribute('data-theme', '');
  const background = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--background').trim());
  expect(background).toBe('hsl(222 47% 5%)');
});

test('scan mode and the AppData switch survive a reload', async ({ page }) => {
  await page.goto('/');
  await pageLoaded(page);
  await page.getByRole('radio', { name: /^Özel/ }).click();
  await page.getByRole('switch', { name: 'Uygulama verileri' }).click();
  await expect(page.getByRole('switch', { name: 'Uygulama verileri' })).toHaveAttribute('aria-checked', 'false');
  await page.reload();
  await expect(page.getByRole('radio', { name: /^Özel/ })).toHaveAttribute('aria-checked', 'true');
  await expect(page.getByRole('switch', { name: 'Uygulama verileri' })).toHaveAttribute('aria-checked', 'false');
});

test('the home screen for the README', async ({ page }, testInfo) => {
  test.skip(testInfo.project.name !== '840x560', 'one picture is enough');
  await openWithTheme(page, 'zeon');
  await runAnalysis(page);
  await dismissToasts(page);
  await page.screenshot({ path: 'test-results/screens/home.png' });
});
