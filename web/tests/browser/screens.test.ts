import { expect, test } from '@playwright/test';
import { dismissToasts, expectFits, openWithTheme, pageLoaded, runAnalysis, shot, themeIds } from './helpers';

for (const theme of themeIds) {
  test(`every screen and dialog fits without page scroll in the ${theme} theme`, async ({ page }, testInfo) => {
    await openWithTheme(page, theme);
    await expect(page.locator('html')).toHaveAttribute('data-theme', theme === 'current' ? '' : theme);
    const capture = async (name: string) => {
      await expectFits(page);
      await shot(page, testInfo, `${theme}-${name}`);
    };

    await capture('home-ready');
    await page.getByRole('radio', { name: /^Özel/ }).click();
    await capture('home-ready-custom');
    await page.getByRole('button', { name: /^Sistem \(/ }).click();
    await capture('dialog-scope');
    await page.keyboard.press('Escape');
    await page.getByRole('radio', { name: /^Önerilen/ }).click();

    await page.getByRole('button', { name: 'Taramayı Başlat' }).click();
    await expect(page.getByText('Bilgisayarınız İnceleniyor')).toBeVisible();
    await capture('home-scanning');
    await expect(page.getByText('Temizlemeniz Öneriliyor')).toBeVisible({ timeout: 15_000 });
    await dismissToasts(page);
    await capture('home-complete');

    await page.getByRole('button', { name: 'Ayrıntıları İncele' }).click();
    await capture('dialog-details');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: /^AppData Önerileri/ }).click();
    await page.getByText('Teknik ayrıntı').first().click();
    await capture('dialog-review');
    await page.getByRole('button', { name: 'Seçilenlerle devam et' }).click();
    await expect(page.getByRole('dialog', { name: 'Uygulama verisi için son kontrol' })).toBeVisible();
    await capture('dialog-final-check');
    await page.getByRole('button', { name: 'Vazgeç' }).click();

    await page.getByRole('button', { name: /^Şimdi Temizle/ }).click();
    await capture('dialog-clean-confirm');
    await page.getByRole('button', { name: 'Temizliği Başlat' }).click();
    await expect(page.locator('[data-view="cleaning"]')).toBeVisible();
    await capture('home-cleaning');
    await expect(page.locator('[data-view="done"]')).toBeVisible({ timeout: 15_000 });
    await dismissToasts(page);
    await capture('home-done');

    await page.getByRole('button', { name: 'Geçmiş' }).click();
    await capture('reports-quarantine');
    await page.getByLabel(/^Karantinadaki dosyaları tek tek göster/).check();
    await capture('reports-quarantine-list');
    await page.getByRole('button', { name: 'Karantinayı Temizle' }).click();
    await capture('dialog-confirm');
    await page.keyboard.press('Escape');
    await page.getByRole('tab', { name: /^İşlem Geçmişi/ }).click();
    await capture('reports-history');
    await page.getByLabel(/^İşlem geçmişi tablosunu göster/).check();
    await capture('reports-history-table');

    await page.getByRole('button', { name: 'Ayarlar' }).click();
    await capture('settings');
    await page.getByRole('button', { name: 'Hakkında' }).click();
    await capture('dialog-about');
  });
}

test('the chosen theme survives a reload', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  const light = page.getByRole('radio', { name: /Açık tema/ });
  await light.click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  expect(await page.evaluate(() => localStorage.getItem('zenvora-cleaner-theme'))).toBe('light');

  await page.reload();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await expect(page.getByRole('radio', { name: /Açık tema/ })).toHaveAttribute('aria-checked', 'true');

  await page.getByRole('radio', { name: /Mevcut tema/ }).click();
  await page.reload();
  await expect(page.locator('html')).toHaveAttribute('data-theme', '');
  const background = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--background').trim());
  expect(background).toBe('hsl(222 47% 5%)');
});

test('scan mode and the AppData switch survive a reload', async ({ page }) => {
  await page.goto('/');
  await pageLoaded(page);
  await page.getByRole('radio', { name: /^Özel/ }).click();
  await page.getByRole('switch', { name: 'AppData' }).click();
  await expect(page.getByRole('switch', { name: 'AppData' })).toHaveAttribute('aria-checked', 'false');
  await page.reload();
  await expect(page.getByRole('radio', { name: /^Özel/ })).toHaveAttribute('aria-checked', 'true');
  await expect(page.getByRole('switch', { name: 'AppData' })).toHaveAttribute('aria-checked', 'false');
});

test('the home screen for the README', async ({ page }, testInfo) => {
  test.skip(testInfo.project.name !== '840x560', 'one picture is enough');
  await openWithTheme(page, 'zeon');
  await runAnalysis(page);
  await dismissToasts(page);
  await page.screenshot({ path: 'test-results/screens/home.png' });
});
