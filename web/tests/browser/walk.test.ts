import { expect, test } from '@playwright/test';
import { expectFits, pageLoaded, runAnalysis } from './helpers';

test('analyse, confirm, clean, see the result and restore it from the quarantine', async ({ page }) => {
  // Errors include anything the content security policy blocked.
  const problems: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto('/');
  await expect(page.getByText('Sisteminiz Taranmaya Hazır')).toBeVisible();
  await expect(page.getByText('230 MB karantinada bekliyor')).toBeVisible();

  await runAnalysis(page);
  await expect(page.getByRole('status').filter({ hasText: 'Analiz tamamlandı' })).toBeVisible();
  const clean = page.getByRole('button', { name: /^Şimdi Temizle · \d{1,3}(\.\d{3})*(,\d{1,2})? (B|KB|MB|GB|TB)$/ });
  await expect(clean).toBeEnabled();
  await clean.click();

  const confirm = page.getByRole('dialog', { name: 'Temizlik Onayı' });
  await expect(confirm).toBeVisible();
  // The rules' two stages and the chosen AppData items; every target is named under what happens to it.
  await expect(confirm.getByText('3 Aşamalı')).toBeVisible();
  await expect(confirm.getByTestId('confirm-quarantine')).toContainText('Geri alınabilir.');
  const permanent = confirm.getByTestId('confirm-permanent');
  await expect(permanent).toContainText('Geri alınamaz; alan hemen açılır.');
  await expect(permanent.getByText('Windows Update indirmeleri')).toBeVisible();
  await expect(confirm.getByText('Yönetici hedefleri için Windows sizden izin isteyebilir.')).toBeVisible();
  await expectFits(page);
  await confirm.getByRole('button', { name: 'Temizliği Başlat' }).click();

  await expect(confirm).toBeHidden();
  await expect(page.getByText('Kullanıcı temizliği doğrulanıyor').or(page.getByText('Kullanıcı hedefleri temizleniyor'))).toBeVisible();
  await expect(page.locator('.step-chip.current')).toBeVisible();
  // The counts are the service's: done of the planned total, and the target in hand.
  await expect(page.getByTestId('progress-facts')).toContainText(/\d+ \/ [\d.]+ dosya/);
  await expectFits(page);

  // The administrator stage leaves locked files behind in the sample data: a partial clean.
  await expect(page.getByRole('heading', { name: 'Temizlik Kısmen Tamamlandı' })).toBeVisible({ timeout: 15_000 });
  await expect(page.getByRole('alert').filter({ hasText: 'Temizlik kısmen tamamlandı' })).toBeVisible();
  await expect(page.getByTestId('result-reasons')).toContainText('Nedenler');
  await expect(page.getByText('2,7 GB karantinada bekliyor; geri alınabilir.')).toBeVisible();
  await expectFits(page);

  // Every target with what was done to it, in the clean's own words.
  await page.getByRole('button', { name: 'Sonuç Ayrıntıları' }).click();
  const report = page.getByRole('dialog', { name: 'Temizlik sonucu' });
  await expect(report.locator('.row').filter({ hasText: 'Windows Update indirmeleri' })).toContainText('Kalıcı silindi');
  await expect(report.locator('.row').filter({ hasText: 'Kullanıcı geçici dosyaları' })).toContainText('Karantinada');
  await expectFits(page);
  await report.getByRole('button', { name: 'Kapat' }).click();

  await page.getByRole('button', { name: 'İşlem Kayıtlarını İncele' }).click();
  await expect(page.getByRole('heading', { name: 'Rapor ve Karantina' })).toBeVisible();
  await expect(page.locator('.tile').filter({ hasText: 'Son İşlem Durumu' })).toContainText('Kısmi Hata');
  await page.getByLabel('Karantinadaki dosyaları tek tek göster (4 kayıt)').check();
  await expect(page.getByText('Kayıtları ayrı ayrı geri alabilir veya boşaltabilirsiniz')).toBeVisible();
  // The rules' job; the AppData items went into a job of their own.
  const cleaned = page.locator('.rows .row').filter({ hasText: '1,5 GB' });
  await expect(cleaned).toHaveCount(1);
  await cleaned.getByRole('button', { name: 'Geri al' }).click();

  await expect(page.getByRole('status').filter({ hasText: 'Temizlik geri alındı' })).toBeVisible({ timeout: 10_000 });
  await expect(page.getByLabel('Karantinadaki dosyaları tek tek göster (3 kayıt)')).toBeVisible();
  await expectFits(page);

  // Home keeps what the clean did and tells that its quarantined files came back.
  await page.getByRole('button', { name: 'Ana Sayfa' }).click();
  await expect(page.getByRole('heading', { name: 'Temizlik Kısmen Tamamlandı' })).toBeVisible();
  await expect(page.getByText('Bu temizliğin karantina kaydı geri alındı; dosyalar eski yerlerinde.')).toBeVisible();
  // The AppData items' job is still held.
  await expect(page.getByText('1,2 GB karantinada bekliyor; geri alınabilir.')).toBeVisible();
  await expectFits(page);
  await page.getByRole('button', { name: 'Ana Ekrana Dön' }).click();
  await expect(page.getByText('Sisteminiz Taranmaya Hazır')).toBeVisible();
  expect(problems).toEqual([]);
  // The bundled font is in use; nothing came from outside the page's origin.
  expect(await page.evaluate(() => document.fonts.check('16px "Geist Variable"'))).toBe(true);
  const origins = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => new URL(entry.name).origin));
  expect(new Set(origins)).toEqual(new Set([new URL(page.url()).origin]));
});

test('purge a job, then clear history together with the quarantine', async ({ page }) => {
  await page.goto('/');
  await pageLoaded(page);
  await page.getByRole('button', { name: 'Geçmiş' }).click();
  await page.getByLabel(/^Karantinadaki dosyaları tek tek göster/).check();
  // A job whose record is damaged cannot be restored: it offers only the
  // deletion for good, behind a confirmation that says so.
  const orphan = page.locator('.rows .row').filter({ hasText: 'Yetim Karantina Kaydı' });
  await expect(orphan).toContainText('Kaydı bozuk');
  await expect(orphan.getByRole('button', { name: 'Geri al' })).toHaveCount(0);
  await orphan.getByRole('button', { name: 'Kalıcı olarak sil' }).click();
  const purge = page.getByRole('dialog', { name: 'Bozuk karantina kaydını sil' });
  await expect(purge.getByText('37 dosya (18 MB) kalıcı olarak silinecek.')).toBeVisible();
  await expect(purge.getByText('Bu dosyaların kaydı bozuk olduğu için nereden geldikleri bilinmiyor; geri alınamazlar.', { exact: false })).toBeVisible();
  await expect(purge).toHaveClass(/dialog-tone-destructive/);
  await purge.getByRole('button', { name: 'Kalıcı olarak sil' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'Karantina temizlendi' })).toContainText('18 MB alan açıldı.');

  await page.getByRole('tab', { name: /^İşlem Geçmişi/ }).click();
  await page.getByLabel('İşlem geçmişi tablosunu göster (3 işlem)').check();
  const rows = page.locator('.history-table tbody tr');
  await expect(rows).toHaveCount(3);
  await expect(rows.filter({ hasText: '2 hata' })).toHaveCount(1);
  await expect(rows.nth(0).getByRole('button', { name: 'Geri al' })).toBeVisible();
  // Each row tells how its clean went and what became of its quarantine job.
  const cell = (row: number, column: string) => rows.nth(row).locator(`td[data-label="${column}"]`);
  await expect(cell(1, 'Durum').locator('summary')).toHaveText('Kısmen · 2 hata');
  await rows.nth(1).getByText('Kısmen · 2 hata').click();
  await expect(rows.nth(1)).toContainText('Windows Update indirmeleri: 2 dosya kullanımda olduğu için silinemedi.');
  await expect(cell(2, 'İşlem')).toHaveText('Geri alındı');
  // Each row names its operation, and what was done to its quarantine afterwards with the date.
  await expect(page.locator('.history-table thead th').first()).toHaveText('Tür');
  await expect(cell(0, 'Tür')).toHaveText('Temizlik');
  await expect(cell(1, 'Tür')).toHaveText('Temizlik');
  await expect(cell(2, 'Tür')).toHaveText(/^Temizlikardından geri alma · \d{1,2}\.\d{1,2}\.\d{4} \d{2}:\d{2}$/);
  await page.getByPlaceholder('Geçmişte ara...').fill('hata');
  await expect(rows).toHaveCount(1);
  await page.getByPlaceholder('Geçmişte ara...').fill('zzz');
  await expect(page.getByText('Aramaya uygun geçmiş kaydı bulunamadı.')).toBeVisible();

  await page.getByRole('button', { name: 'Geçmişi Temizle' }).click();
  const clear = page.getByRole('dialog', { name: 'Karantina ve Geçmişi Temizle' });
  await expect(clear.getByText('212 MB karantina verisi ve tüm temizlik geçmişi kalıcı olarak silinecek.')).toBeVisible();
  await clear.getByRole('button', { name: 'Tümünü Temizle' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'Karantina ve temizlik geçmişi tamamen temizlendi' })).toBeVisible({ timeout: 10_000 });
  await expect(page.getByText('Temizlik geçmişi bulunmuyor')).toBeVisible();
  await page.getByRole('tab', { name: /^Karantina Merkezi/ }).click();
  await expect(page.getByText('Karantinada bekleyen dosya yok')).toBeVisible();
  await expect(page.locator('.tile').filter({ hasText: 'Karantinada Bekleyen' })).toContainText('0 B');
});
