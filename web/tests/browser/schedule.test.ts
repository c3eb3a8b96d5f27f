import { expect, test, type Page } from '@playwright/test';
import { pageLoaded, shotsAtBothSizes } from './helpers';

// The scheduled clean's tab against the page's sample service, which starts
// with the schedule off and checks a change as the service does.

async function openSchedule(page: Page): Promise<void> {
  await page.goto('/');
  await pageLoaded(page);
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await page.getByRole('tab', { name: 'Zamanlanmış Temizlik' }).click();
  await expect(page.getByRole('heading', { name: 'Zamanlanmış Temizlik' })).toBeVisible();
}

test('a weekly schedule with two rules is saved and shown as the service holds it', async ({ page }, testInfo) => {
  await openSchedule(page);
  const stored = page.getByTestId('schedule-stored');
  await expect(stored).toContainText('Zamanlanmış temizlik kapalı');
  const frequency = page.getByRole('radiogroup', { name: 'Sıklık' });
  await expect(frequency.getByRole('radio', { name: 'Kapalı' })).toHaveAttribute('aria-checked', 'true');
  const rules = page.getByRole('list', { name: 'Zamanlanmış temizlikte çalışacak kurallar' });
  // Administrator rules are not offered.
  await expect(rules.getByText('Kullanıcı geçici dosyaları')).toBeVisible();
  await expect(rules.getByText('Windows geçici dosyaları')).toHaveCount(0);
  await expect(rules.getByText('Windows Update indirmeleri')).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Kaydet' })).toBeDisabled();
  await shotsAtBothSizes(page, testInfo, 'settings-schedule-off');

  // The arrow keys move through the choices as in the page's other radio groups.
  await frequency.getByRole('radio', { name: 'Kapalı' }).focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  const weekly = frequency.getByRole('radio', { name: 'Her hafta' });
  await expect(weekly).toHaveAttribute('aria-checked', 'true');
  await expect(weekly).toBeFocused();

  await rules.getByRole('checkbox', { name: /Kullanıcı geçici dosyaları/ }).check();
  await rules.getByRole('checkbox', { name: /DirectX gölgelendirici önbelleği/ }).check();
  const pending = page.getByTestId('schedule-pending');
  await expect(pending).toContainText(
    "Kaydederseniz: Her hafta pazartesi 12:00'de, pencere kapalıyken; seçilen 2 kural çalışır: geri alınabilen 1 kuralın " +
      'dosyaları karantinaya taşınır, diğer 1 kuralınkiler kalıcı silinir.',
  );
  await shotsAtBothSizes(page, testInfo, 'settings-schedule-edited');
  await page.getByRole('button', { name: 'Kaydet' }).click();

  await expect(stored).toContainText("Her hafta pazartesi 12:00'de, pencere kapalıyken; seçilen 2 kural çalışır");
  await expect(page.getByText(/^Zamanlanmış temizlik yalnızca Windows oturumunuz açıkken ve yönetici izni olmadan çalışır/)).toBeVisible();
  await expect(page.getByRole('status').filter({ hasText: 'Zamanlanmış temizlik kaydedildi' })).toBeVisible();
  await expect(pending).toHaveText('Değişiklik yok.');
  await expect(page.getByRole('button', { name: 'Kaydet' })).toBeDisabled();
  await expect(page.locator('.toast')).toHaveCount(0, { timeout: 15_000 });
  await shotsAtBothSizes(page, testInfo, 'settings-schedule-saved');

  // Kept when the screen is left and opened again.
  await page.getByRole('button', { name: 'Ana Sayfa' }).click();
  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await expect(weekly).toHaveAttribute('aria-checked', 'true');
  await expect(rules.getByRole('checkbox', { checked: true })).toHaveCount(2);
  await expect(rules.getByRole('checkbox', { name: /Kullanıcı geçici dosyaları/ })).toBeChecked();
  await expect(rules.getByRole('checkbox', { name: /DirectX gölgelendirici önbelleği/ })).toBeChecked();
});

test('the service refusal is shown beside the button and nothing is stored', async ({ page }, testInfo) => {
  await openSchedule(page);
  await page.getByRole('radiogroup', { name: 'Sıklık' }).getByRole('radio', { name: 'Her gün' }).click();
  await page.getByRole('button', { name: 'Kaydet' }).click();
  await expect(page.getByRole('alert')).toHaveText('zamanlanmış temizlik için en az bir kural seçilmeli');
  await expect(page.getByTestId('schedule-stored')).toContainText('Zamanlanmış temizlik kapalı');
  await shotsAtBothSizes(page, testInfo, 'settings-schedule-refused');

  // A change takes the refusal away; a threshold the page cannot read blocks the save.
  await page.getByRole('checkbox', { name: 'Boş alan azalınca da temizle' }).check();
  await expect(page.getByRole('alert')).toHaveCount(0);
  await page.getByRole('textbox', { name: 'Boş alan eşiği (GB)' }).fill('2000');
  await expect(page.getByText('0,1 ile 1.024 GB arasında bir sayı girin')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Kaydet' })).toBeDisabled();
  await page.getByRole('textbox', { name: 'Boş alan eşiği (GB)' }).fill('2,5');
  await page.getByRole('checkbox', { name: /Microsoft Edge önbelleği/ }).check();
  await page.getByRole('button', { name: 'Kaydet' }).click();
  await expect(page.getByTestId('schedule-stored')).toContainText(
    "Her gün 12:00'de ve sistem diskindeki boş alan 2,5 GB altına düştüğünde",
  );
  await expect(page.getByRole('textbox', { name: 'Boş alan eşiği (GB)' })).toHaveValue('2,5');
});
