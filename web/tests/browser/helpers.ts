import { expect, type Page, type TestInfo } from '@playwright/test';

export const themeIds = ['current', 'light', 'zeon'] as const;
export type ThemeId = (typeof themeIds)[number];

/** Opens the page with a stored theme, as if chosen in an earlier session. */
export async function openWithTheme(page: Page, theme: ThemeId): Promise<void> {
  await page.addInitScript((value) => {
    if (!sessionStorage.getItem('theme-seeded')) {
      localStorage.setItem('zenvora-cleaner-theme', value);
      sessionStorage.setItem('theme-seeded', '1');
    }
  }, theme);
  await page.goto('/');
  await pageLoaded(page);
}

/** Waits until the first load brought the rule list. */
export async function pageLoaded(page: Page): Promise<void> {
  await expect(page.locator('.app')).toHaveAttribute('data-loaded', 'true');
}

/** The page itself never scrolls, and nothing is cut off at the bottom of the content area or the dialogs. */
export async function expectFits(page: Page): Promise<void> {
  const metrics = await page.evaluate(() => {
    const root = document.scrollingElement ?? document.documentElement;
    const content = document.querySelector('.content') as HTMLElement;
    const view = content.firstElementChild as HTMLElement | null;
    const dialogs = [...document.querySelectorAll('.dialog')].map((dialog) => dialog.getBoundingClientRect());
    return {
      pageOverflowY: root.scrollHeight - window.innerHeight,
      pageOverflowX: root.scrollWidth - window.innerWidth,
      contentOverflow: view ? view.scrollHeight - content.clientHeight : 0,
      contentOverflowX: view ? view.scrollWidth - content.clientWidth : 0,
      dialogsInside: dialogs.every((rect) => rect.top >= 0 && rect.left >= 0 && rect.bottom <= window.innerHeight + 0.5 && rect.right <= window.innerWidth + 0.5),
    };
  });
  expect(metrics.pageOverflowY, 'page scrolls vertically').toBeLessThanOrEqual(0);
  expect(metrics.pageOverflowX, 'page scrolls horizontally').toBeLessThanOrEqual(0);
  expect(metrics.contentOverflow, 'screen taller than its area').toBeLessThanOrEqual(1);
  expect(metrics.contentOverflowX, 'screen wider than its area').toBeLessThanOrEqual(1);
  expect(metrics.dialogsInside, 'dialog outside the window').toBe(true);
}

/**
 * Narrower than the window's minimum the page reflows: it never scrolls sideways, no screen or dialog is wider
 * than the window, and no visible text runs past the window's edges (none is cut off or left beside it).
 */
export async function expectReflows(page: Page): Promise<void> {
  const metrics = await page.evaluate(() => {
    const root = document.scrollingElement ?? document.documentElement;
    const content = document.querySelector('.content') as HTMLElement;
    const width = window.innerWidth;
    const outside = new Set<string>();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!parent || node.textContent?.trim() === '' || parent.getClientRects().length === 0) continue;
      if (parent.closest('[hidden], thead')) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const rect of range.getClientRects()) {
        if (rect.width > 0 && (rect.left < -0.5 || rect.right > width + 0.5)) outside.add(node.textContent!.trim().slice(0, 40));
      }
    }
    return {
      pageOverflowX: root.scrollWidth - width,
      contentOverflowX: content.scrollWidth - content.clientWidth,
      dialogsInside: [...document.querySelectorAll('.dialog')].every((dialog) => {
        const rect = dialog.getBoundingClientRect();
        return rect.left >= 0 && rect.right <= width + 0.5;
      }),
      outside: [...outside],
    };
  });
  expect(metrics.pageOverflowX, 'page scrolls horizontally').toBeLessThanOrEqual(0);
  expect(metrics.contentOverflowX, 'screen wider than its area').toBeLessThanOrEqual(1);
  expect(metrics.dialogsInside, 'dialog wider than the window').toBe(true);
  expect(metrics.outside, 'text past the window edge').toEqual([]);
}

export async function shot(page: Page, testInfo: TestInfo, name: string): Promise<void> {
  const size = page.viewportSize();
  const file = `test-results/screens/${size?.width}x${size?.height}/${name}.png`;
  await page.screenshot({ path: file });
  await testInfo.attach(name, { path: file, contentType: 'image/png' });
}

/** Shots of the state at the project's size and at 1366×768, each checked to fit. */
export async function shotsAtBothSizes(page: Page, testInfo: TestInfo, name: string): Promise<void> {
  await expectFits(page);
  await shot(page, testInfo, name);
  const size = page.viewportSize();
  await page.setViewportSize({ width: 1366, height: 768 });
  await expectFits(page);
  await shot(page, testInfo, name);
  if (size) await page.setViewportSize(size);
}

export async function runAnalysis(page: Page): Promise<void> {
  await pageLoaded(page);
  await page.getByRole('button', { name: 'Taramayı Başlat' }).click();
  await expect(page.getByText('Bilgisayarınız İnceleniyor')).toBeVisible();
  await expect(page.getByText('Temizlemeniz Öneriliyor')).toBeVisible({ timeout: 15_000 });
}

export async function dismissToasts(page: Page): Promise<void> {
  for (const toast of await page.locator('.toast').all()) await toast.click({ trial: false }).catch(() => undefined);
  await expect(page.locator('.toast')).toHaveCount(0);
}

/**
 * Walks every screen and dialog once, from the ready screen through analysis, clean and the reports to the
 * settings and the about dialog, and hands each state to visit by name.
 */
export async function walkEveryScreen(page: Page, visit: (name: string) => Promise<void>): Promise<void> {
  await visit('home-ready');
  await page.getByRole('radio', { name: /^Özel/ }).click();
  await visit('home-ready-custom');
  // The browsers' dialog: its description lists the browsers the catalog found.
  await page.getByRole('button', { name: /^Tarayıcılar \(/ }).click();
  await visit('dialog-scope');
  await page.keyboard.press('Escape');
  await page.getByRole('radio', { name: /^Önerilen/ }).click();

  await page.getByRole('button', { name: 'Taramayı Başlat' }).click();
  await expect(page.getByText('Bilgisayarınız İnceleniyor')).toBeVisible();
  await visit('home-scanning');
  await expect(page.getByText('Temizlemeniz Öneriliyor')).toBeVisible({ timeout: 15_000 });
  await expect(page.locator('.toast')).not.toHaveCount(0);
  await visit('home-complete-notice');
  await dismissToasts(page);
  await visit('home-complete');

  await page.getByRole('button', { name: 'Ayrıntıları İncele' }).click();
  await visit('dialog-details');
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: /^AppData Önerileri/ }).click();
  await page.getByText('Teknik ayrıntı').first().click();
  await visit('dialog-review');
  await page.getByRole('button', { name: 'Seçilenlerle devam et' }).click();
  await expect(page.getByRole('dialog', { name: 'Uygulama verisi için son kontrol' })).toBeVisible();
  await visit('dialog-final-check');
  await page.getByRole('button', { name: 'Vazgeç' }).click();

  await page.getByRole('button', { name: /^Şimdi Temizle/ }).click();
  // The confirmation opens once the stages are planned.
  await expect(page.getByRole('dialog', { name: 'Temizlik Onayı' })).toBeVisible();
  await visit('dialog-clean-confirm');
  await page.getByRole('button', { name: 'Temizliği Başlat' }).click();
  await expect(page.locator('[data-view="cleaning"]')).toBeVisible();
  await visit('home-cleaning');
  await expect(page.locator('[data-view="done"]')).toBeVisible({ timeout: 15_000 });
  await dismissToasts(page);
  await visit('home-done');
  await page.getByRole('button', { name: 'Sonuç Ayrıntıları' }).click();
  await visit('dialog-result');
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: 'Geçmiş' }).click();
  await visit('reports-quarantine');
  await page.getByLabel(/^Karantinadaki dosyaları tek tek göster/).check();
  await visit('reports-quarantine-list');
  const orphan = page.locator('.rows .row').filter({ hasText: 'Yetim Karantina Kaydı' });
  await orphan.scrollIntoViewIfNeeded();
  await visit('reports-quarantine-orphan');
  await orphan.getByRole('button', { name: 'Kalıcı olarak sil' }).click();
  await visit('dialog-confirm-orphan');
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Karantinayı Temizle' }).click();
  await visit('dialog-confirm');
  await page.keyboard.press('Escape');
  await page.getByRole('tab', { name: /^İşlem Geçmişi/ }).click();
  await visit('reports-history');
  await page.getByLabel(/^İşlem geçmişi tablosunu göster/).check();
  await visit('reports-history-table');

  await page.getByRole('button', { name: 'Ayarlar' }).click();
  await visit('settings');
  await page.getByRole('tab', { name: 'Karantina ve Dosya Yaşı' }).click();
  await expect(page.getByRole('heading', { name: 'Karantina Saklama' })).toBeVisible();
  await visit('settings-quarantine');
  await page.getByRole('tab', { name: 'Zamanlanmış Temizlik' }).click();
  await expect(page.getByRole('heading', { name: 'Zamanlanmış Temizlik' })).toBeVisible();
  await visit('settings-schedule');
  await page.getByRole('tab', { name: 'Tema ve Koruma' }).click();
  await page.getByRole('button', { name: 'Hakkında' }).click();
  await visit('dialog-about');
}
