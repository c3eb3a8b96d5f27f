import { expect, test, type Locator, type Page } from '@playwright/test';
import { pageLoaded, runAnalysis } from './helpers';

async function boxOf(locator: Locator) {
  const box = await locator.boundingBox();
  expect(box, 'element has no box').not.toBeNull();
  return box!;
}

function overlaps(a: { x: number; y: number; width: number; height: number }, b: typeof a): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

async function focusedName(page: Page): Promise<string | null> {
  return page.evaluate(() => (document.activeElement as HTMLElement | null)?.querySelector('.mode-label')?.textContent ?? null);
}

test('the scan modes move with the arrow keys, and only the checked one is in the tab order', async ({ page }) => {
  await page.goto('/');
  await pageLoaded(page);
  const group = page.getByRole('radiogroup', { name: 'Tarama modu' });
  const radios = group.getByRole('radio');
  await expect(radios).toHaveCount(3);
  await expect(group.getByRole('radio', { checked: true })).toHaveAccessibleName(/^Önerilen/);
  await expect(radios.nth(0)).toHaveAttribute('tabindex', '0');
  await expect(radios.nth(1)).toHaveAttribute('tabindex', '-1');
  await expect(radios.nth(2)).toHaveAttribute('tabindex', '-1');

  await radios.nth(0).focus();
  // Each key checks the choice it moves to and takes the focus along.
  const steps: Array<[string, string]> = [
    ['ArrowRight', 'Hızlı'],
    ['ArrowDown', 'Özel'],
    ['ArrowRight', 'Önerilen'],
    ['ArrowLeft', 'Özel'],
    ['ArrowUp', 'Hızlı'],
    ['End', 'Özel'],
    ['Home', 'Önerilen'],
    ['ArrowUp', 'Özel'],
  ];
  for (const [key, label] of steps) {
    await page.keyboard.press(key);
    await expect(group.getByRole('radio', { checked: true }), `after ${key}`).toHaveAccessibleName(new RegExp(`^${label}`));
    expect(await focusedName(page), `focus after ${key}`).toBe(label);
    await expect(group.locator('[tabindex="0"]')).toHaveCount(1);
    await expect(group.locator('[tabindex="0"]')).toHaveAccessibleName(new RegExp(`^${label}`));
  }
  // The custom mode shows its scope chips, as a click would.
  await expect(page.getByRole('switch', { name: 'Uygulama verileri' })).toBeVisible();

  // Tab leaves the group at once and Shift+Tab comes back to the checked choice.
  await page.keyboard.press('Tab');
  expect(await focusedName(page)).toBeNull();
  await page.keyboard.press('Shift+Tab');
  expect(await focusedName(page)).toBe('Özel');
});

test('notices close with Escape and stand clear of a dialog title and its buttons', async ({ page }) => {
  await page.goto('/');
  await runAnalysis(page);
  const notice = page.getByRole('status').filter({ hasText: 'Analiz tamamlandı' });
  await expect(notice).toBeVisible();
  // The notices sit in a live region that is there before any notice arrives.
  await expect(page.getByRole('region', { name: 'Bildirimler' })).toHaveAttribute('aria-live', 'polite');

  // With no dialog open, Escape closes the newest notice.
  await page.keyboard.press('Escape');
  await expect(notice).toHaveCount(0);

  // A notice that arrives while a dialog is open moves below it, clear of the title and the footer buttons.
  await page.getByRole('button', { name: 'Kapsamı Değiştir' }).click();
  await page.getByRole('button', { name: 'Taramayı Başlat' }).click();
  await expect(page.getByText('Temizlemeniz Öneriliyor')).toBeVisible({ timeout: 15_000 });
  await page.getByRole('button', { name: 'Ayrıntıları İncele' }).click();
  const details = page.getByRole('dialog', { name: 'Temizlik ayrıntıları' });
  await expect(details).toBeVisible();
  const again = page.getByRole('status').filter({ hasText: 'Analiz tamamlandı' });
  await expect(again).toBeVisible();
  const noticeBox = await boxOf(again);
  expect(overlaps(noticeBox, await boxOf(details.locator('.dialog-header'))), 'notice over the dialog title').toBe(false);
  for (const button of await details.locator('.dialog-footer button').all()) {
    expect(overlaps(noticeBox, await boxOf(button)), 'notice over a dialog button').toBe(false);
  }
  // Escape belongs to the dialog: it closes the dialog and leaves the notice.
  await page.keyboard.press('Escape');
  await expect(details).toBeHidden();
  await expect(again).toBeVisible();
  expect(noticeBox.y, 'notice back at the top').toBeGreaterThan((await boxOf(again)).y);

  // The notice's close button takes the focus; Escape there closes that notice.
  const close = again.getByRole('button', { name: 'Bildirimi kapat' });
  await close.focus();
  await expect(close).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(again).toHaveCount(0);
});
