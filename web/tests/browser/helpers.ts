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

export async function shot(page: Page, testInfo: TestInfo, name: string): Promise<void> {
  const size = page.viewportSize();
  const file = `test-results/screens/${size?.width}x${size?.height}/${name}.png`;
  await page.screenshot({ path: file });
  await testInfo.attach(name, { path: file, contentType: 'image/png' });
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
