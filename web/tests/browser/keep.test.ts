import { expect, test, type Page } from '@playwright/test';
import { dismissToasts, pageLoaded, runAnalysis, shotsAtBothSizes } from './helpers';

// The keep list against the page's sample service: edited on the settings
// screen, added from a row of the details list with one click, and shown as
// kept by the analysis that follows.

async function openSettings(page: Page): Promise<void> {
  await page.goto('/');
  await pageLoaded(page);
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await expect(page.getByRole('heading', { name: 'Koruma Listesi' })).toBeVisible();
}

test('the settings screen adds, refuses and removes keep entries', async ({ page }, testInfo) => {
  await openSettings(page);
  await expect(page.getByText(/^Koruma listesi boş/)).toBeVisible();
  await shotsAtBothSizes(page, testInfo, 'settings-keep-empty');

  const path = page.getByRole('textbox', { name: 'Korunacak klasörün yolu' });
  await path.fill('Projeler');
  await page.getByRole('button', { name: 'Listeye ekle' }).click();
  await expect(page.getByRole('region', { name: 'Koruma Listesi' }).getByRole('alert')).toHaveText(
    'korunacak klasör tam bir Windows yolu olmalı (örneğin C:\\Users\\Ad\\Projeler): Projeler',
  );
  await shotsAtBothSizes(page, testInfo, 'settings-keep-refused');

  await path.fill('C:\\Users\\Ayşe\\Projeler');
  await page.getByRole('button', { name: 'Listeye ekle' }).click();
  const kept = page.getByRole('list', { name: 'Korunanlar' });
  await expect(kept.getByText('C:\\Users\\Ayşe\\Projeler')).toBeVisible();
  await expect(path).toHaveValue('');

  await page.getByRole('radio', { name: 'Dosya deseni' }).click();
  await page.getByRole('textbox', { name: 'Korunacak dosyaların deseni' }).fill('*.psd');
  await page.getByRole('button', { name: 'Listeye ekle' }).click();
  await page.getByRole('radio', { name: 'Kural' }).click();
  await page.getByRole('combobox', { name: 'Korunacak kural' }).selectOption({ index: 1 });
  await page.getByRole('button', { name: 'Listeye ekle' }).click();
  await expect(kept.getByRole('listitem')).toHaveCount(3);
  await expect(page.locator('.toast')).toHaveCount(0, { timeout: 15_000 });
  await shotsAtBothSizes(page, testInfo, 'settings-keep-list');

  await page.getByRole('button', { name: '*.psd korumasını kaldır' }).click();
  await expect(kept.getByRole('listitem')).toHaveCount(2);
  await expect(kept.getByText('*.psd')).toHaveCount(0);
});

test('one click on a details row keeps its target and the new analysis shows it as kept', async ({ page }, testInfo) => {
  await page.goto('/');
  await runAnalysis(page);
  await dismissToasts(page);
  await page.getByRole('button', { name: 'Ayrıntıları İncele' }).click();
  const details = page.getByRole('dialog', { name: 'Temizlik ayrıntıları' });
  const targets = details.getByRole('region', { name: 'Temizlenecek hedefler' });
  const firstRow = targets.locator('.details-section').first().getByRole('listitem').first();
  const name = (await firstRow.locator('.row-title').textContent()) ?? '';
  await shotsAtBothSizes(page, testInfo, 'details-keep-buttons');

  await firstRow.getByRole('button', { name: `${name} koruma listesine ekle` }).click();
  // The details close and the same choice is analysed again.
  await expect(details).toHaveCount(0);
  await expect(page.getByText('Bilgisayarınız İnceleniyor')).toBeVisible();
  await expect(page.getByText('Temizlemeniz Öneriliyor')).toBeVisible({ timeout: 15_000 });
  // The notices of the click and of the analysis go by themselves.
  await expect(page.locator('.toast')).toHaveCount(0, { timeout: 15_000 });
  await page.getByRole('button', { name: 'Ayrıntıları İncele' }).click();
  const keptSection = details.getByRole('region', { name: 'Korunanlar' });
  await expect(keptSection.getByText(name, { exact: true })).toBeVisible();
  await expect(keptSection.getByText(/Koruma listesindeki klasör: /)).toBeVisible();
  // No longer among what is cleaned.
  await expect(targets.locator('.details-section').first().getByText(name, { exact: true })).toHaveCount(0);
  await keptSection.scrollIntoViewIfNeeded();
  await shotsAtBothSizes(page, testInfo, 'details-kept');

  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await expect(page.getByRole('list', { name: 'Korunanlar' }).getByRole('listitem')).toHaveCount(1);
});
