import { expect, test, type Page } from '@playwright/test';
import { dismissToasts, pageLoaded, runAnalysis, shotsAtBothSizes } from './helpers';

// Quarantine retention, the low free space purge and the category minimum ages
// against the page's sample service, which starts as a new installation: 30
// days, the user not yet told.

async function openQuarantineSettings(page: Page): Promise<void> {
  await page.goto('/');
  await pageLoaded(page);
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await page.getByRole('tab', { name: 'Karantina ve Dosya Yaşı' }).click();
  await expect(page.getByRole('heading', { name: 'Karantina Saklama' })).toBeVisible();
}

test('the quarantine tab sets the retention, the free space threshold and the minimum ages', async ({ page }, testInfo) => {
  await openQuarantineSettings(page);
  const retention = page.getByRole('form', { name: 'Süresi dolan kayıtları kalıcı sil' });
  await expect(retention.getByRole('checkbox')).toBeChecked();
  await expect(retention.getByRole('textbox')).toHaveValue('30');
  await expect(retention).toContainText('30 gün seçili, ancak henüz hiçbir kayıt silinmiyor');
  // Saving the 30 days the user sees tells them the rule, so it may be saved unchanged.
  await expect(retention.getByRole('button', { name: 'Kaydet' })).toBeEnabled();
  await shotsAtBothSizes(page, testInfo, 'settings-quarantine-untold');

  await retention.getByRole('textbox').fill('4000');
  await expect(retention).toContainText('1 ile 3.650 arasında bir tam sayı girin.');
  await expect(retention.getByRole('button', { name: 'Kaydet' })).toBeDisabled();
  await shotsAtBothSizes(page, testInfo, 'settings-quarantine-bad-days');
  await retention.getByRole('textbox').fill('14');
  await retention.getByRole('button', { name: 'Kaydet' }).click();
  await expect(retention).toContainText('Açık: 14 günü dolan karantina kayıtları program açılışında kalıcı olarak silinir');
  await expect(page.getByRole('status').filter({ hasText: 'Karantina saklama süresi kaydedildi' })).toBeVisible();

  const space = page.getByRole('form', { name: 'Boş alan azalınca en eski kayıtları sil' });
  await expect(space.getByRole('checkbox')).not.toBeChecked();
  await expect(space.getByRole('textbox')).toBeDisabled();
  await space.getByRole('checkbox').check();
  await space.getByRole('textbox').fill('20');
  await space.getByRole('button', { name: 'Kaydet' }).click();
  await expect(space).toContainText("sistem diskinde 20 GB'tan az boş alan varsa en eski karantina kayıtları");

  const ages = page.getByRole('list', { name: 'Kategorilere göre en az dosya yaşı' });
  const system = ages.getByRole('listitem').filter({ hasText: 'Sistem' });
  await system.getByRole('textbox', { name: 'Sistem için en az dosya yaşı (gün)' }).fill('3');
  await system.getByRole('button', { name: 'Kaydet' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'Sistem: 3 günden yeni dosyalar temizlenmez.' })).toBeVisible();
  await expect(system.getByRole('button', { name: 'Kaydet' })).toBeDisabled();
  // The notices go by themselves.
  await expect(page.locator('.toast')).toHaveCount(0, { timeout: 15_000 });
  await shotsAtBothSizes(page, testInfo, 'settings-quarantine-set');

  // Kept when the screen is left and opened again.
  await page.getByRole('button', { name: 'Ana Sayfa' }).click();
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await expect(page.getByRole('heading', { name: 'Karantina Saklama' })).toBeVisible();
  await expect(retention.getByRole('textbox')).toHaveValue('14');
  await expect(space.getByRole('textbox')).toHaveValue('20');
});

test('the first clean into quarantine tells the retention rule on its result, once', async ({ page }, testInfo) => {
  await page.goto('/');
  await runAnalysis(page);
  await dismissToasts(page);
  await page.getByRole('button', { name: /^Şimdi Temizle/ }).click();
  await page.getByRole('button', { name: 'Temizliği Başlat' }).click();
  await expect(page.locator('[data-view="done"]')).toBeVisible({ timeout: 15_000 });
  const notice = page.getByTestId('retention-notice');
  await expect(notice).toContainText(
    'Karantinadaki kayıtlar 30 gün saklanır; süresi dolanlar program açılışında kalıcı silinir, geri alınamaz',
  );
  // The sample holds jobs from before this clean.
  await expect(notice).toContainText(/Önceki \d+ kaydın süresi bugün başlar\./);
  await dismissToasts(page);
  await shotsAtBothSizes(page, testInfo, 'home-done-retention-notice');

  await notice.getByRole('button', { name: 'Ayarlar' }).click();
  const retention = page.getByRole('form', { name: 'Süresi dolan kayıtları kalıcı sil' });
  await expect(retention).toContainText('Açık: 30 günü dolan karantina kayıtları');

  // The next clean is told nothing more.
  await page.getByRole('button', { name: 'Ana Sayfa' }).click();
  await page.getByRole('button', { name: 'Ana Ekrana Dön' }).click();
  await runAnalysis(page);
  await dismissToasts(page);
  await page.getByRole('button', { name: /^Şimdi Temizle/ }).click();
  await page.getByRole('button', { name: 'Temizliği Başlat' }).click();
  await expect(page.locator('[data-view="done"]')).toBeVisible({ timeout: 15_000 });
  await expect(page.getByTestId('retention-notice')).toHaveCount(0);
});
