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

/** The text of the focused radio, or null when the focus is not on a radio. */
async function focusedRadio(page: Page): Promise<string | null> {
  return page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    return active?.getAttribute('role') === 'radio' ? (active.textContent ?? '') : null;
  });
}

// Both radio groups of the page, each walked with the keys from its checked choice; every key checks the choice it
// moves to and takes the focus along, wrapping at both ends.
const radioGroups: Array<{
  name: string;
  open: (page: Page) => Promise<void>;
  first: string;
  steps: Array<[string, string]>;
  after?: (page: Page, label: string) => Promise<void>;
}> = [
  {
    name: 'Tarama modu',
    open: async () => undefined,
    first: 'Önerilen',
    steps: [
      ['ArrowRight', 'Hızlı'],
      ['ArrowDown', 'Özel'],
      ['ArrowRight', 'Önerilen'],
      ['ArrowLeft', 'Özel'],
      ['ArrowUp', 'Hızlı'],
      ['End', 'Özel'],
      ['Home', 'Önerilen'],
      ['ArrowUp', 'Özel'],
    ],
    // The custom mode shows its scope chips, as a click would.
    after: async (page, label) => {
      await expect(page.getByRole('switch', { name: 'Uygulama verileri' })).toHaveCount(label === 'Özel' ? 1 : 0);
    },
  },
  {
    name: 'Renk Teması',
    open: async (page) => page.getByRole('button', { name: 'Ayarlar' }).click(),
    first: 'Zeon',
    steps: [
      ['ArrowRight', 'Koyu mavi tema'],
      ['ArrowDown', 'Açık tema'],
      ['ArrowLeft', 'Koyu mavi tema'],
      ['ArrowUp', 'Zeon'],
      ['Home', 'Koyu mavi tema'],
      ['End', 'Zeon'],
      ['ArrowLeft', 'Açık tema'],
    ],
    // The theme in use follows the keys, as a click would.
    after: async (page, label) => {
      const ids: Record<string, string> = { 'Koyu mavi tema': '', 'Açık tema': 'light', Zeon: 'zeon' };
      await expect(page.locator('html')).toHaveAttribute('data-theme', ids[label]);
      await expect(page.getByTestId('theme-in-use')).toContainText(`Kullanılan tema: ${label}.`);
    },
  },
];

for (const group of radioGroups) {
  test(`the ${group.name} radio group moves with the arrow keys, and only the checked choice is in the tab order`, async ({ page }) => {
    await page.goto('/');
    await pageLoaded(page);
    await group.open(page);
    const radiogroup = page.getByRole('radiogroup', { name: group.name });
    const radios = radiogroup.getByRole('radio');
    await expect(radios).toHaveCount(3);
    await expect(radiogroup.getByRole('radio', { checked: true })).toHaveAccessibleName(new RegExp(`^${group.first}`));
    await expect(radiogroup.locator('[tabindex="0"]')).toHaveCount(1);
    await expect(radiogroup.locator('[tabindex="-1"]')).toHaveCount(2);

    await radiogroup.getByRole('radio', { checked: true }).focus();
    let last = group.first;
    for (const [key, label] of group.steps) {
      await page.keyboard.press(key);
      await expect(radiogroup.getByRole('radio', { checked: true }), `after ${key}`).toHaveAccessibleName(new RegExp(`^${label}`));
      expect(await focusedRadio(page), `focus after ${key}`).toMatch(new RegExp(`^${label}`));
      await expect(radiogroup.locator('[tabindex="0"]')).toHaveCount(1);
      await expect(radiogroup.locator('[tabindex="0"]')).toHaveAccessibleName(new RegExp(`^${label}`));
      await group.after?.(page, label);
      last = label;
    }

    // Tab leaves the group at once and Shift+Tab comes back to the checked choice.
    await page.keyboard.press('Tab');
    await expect(radiogroup.locator(':focus')).toHaveCount(0);
    await page.keyboard.press('Shift+Tab');
    expect(await focusedRadio(page)).toMatch(new RegExp(`^${last}`));
  });
}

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
  expect(noticeBox.y, 'notice back above the bottom bar').toBeGreaterThan((await boxOf(again)).y);

  // The notice's close button takes the focus; Escape there closes that notice.
  const close = again.getByRole('button', { name: 'Bildirimi kapat' });
  await close.focus();
  await expect(close).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(again).toHaveCount(0);
});

// The notices of the home screen's own steps never cover its heading: a cancelled scan back on the ready view, the
// finished analysis, the result of a clean.
test('notices stand clear of the home heading', async ({ page }) => {
  await page.goto('/');
  await pageLoaded(page);
  const heading = page.locator('.home-title');
  const expectClear = async (notice: string) => {
    const toast = page.locator('.toast').filter({ hasText: notice });
    await expect(toast).toBeVisible();
    const headingBox = await boxOf(heading);
    for (const each of await page.locator('.toast').all()) {
      expect(overlaps(await boxOf(each), headingBox), `"${notice}" over the heading "${await heading.textContent()}"`).toBe(false);
    }
    await page.keyboard.press('Escape');
  };

  await page.getByRole('button', { name: 'Taramayı Başlat' }).click();
  await page.getByRole('button', { name: 'Analizi İptal Et' }).click();
  await expect(page.getByText('Sisteminiz Taranmaya Hazır')).toBeVisible();
  await expectClear('Analiz iptal edildi');

  await runAnalysis(page);
  await expectClear('Analiz tamamlandı');

  await page.getByRole('button', { name: /^Şimdi Temizle/ }).click();
  await page.getByRole('button', { name: 'Temizliği Başlat' }).click();
  await expect(page.locator('[data-view="done"]')).toBeVisible({ timeout: 15_000 });
  await expectClear('Temizlik kısmen tamamlandı');
});
