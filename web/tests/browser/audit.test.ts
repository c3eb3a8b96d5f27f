import AxeBuilder from '@axe-core/playwright';
import { expect, test } from '@playwright/test';
import { openWithTheme, themeIds, walkEveryScreen } from './helpers';

// The automated accessibility audit over the same walk the screenshots take: every screen and dialog in every
// theme. A moderate, serious or critical finding fails, and so does any visible text below 12 px; only the minor
// findings are left to review.
const failingImpacts = new Set(['moderate', 'serious', 'critical']);

for (const theme of themeIds) {
  test(`every screen and dialog passes the accessibility audit in the ${theme} theme`, async ({ page }) => {
    test.slow();
    await openWithTheme(page, theme);
    const found: string[] = [];
    await walkEveryScreen(page, async (state) => {
      // Animations settle first, so colours are measured as they end up.
      await page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity).map((a) => a.finished.catch(() => undefined))));
      const small = await page.evaluate(() => {
        const sizes = new Set<string>();
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const parent = node.parentElement;
          if (!parent || node.textContent?.trim() === '' || parent.getClientRects().length === 0) continue;
          const size = parseFloat(getComputedStyle(parent).fontSize);
          if (size < 12) sizes.add(`${parent.className || parent.tagName} ${size}px`);
        }
        return [...sizes];
      });
      for (const text of small) found.push(`${state}: text below 12px: ${text}`);
      const { violations } = await new AxeBuilder({ page }).analyze();
      for (const violation of violations) {
        if (!failingImpacts.has(violation.impact ?? '')) continue;
        for (const node of violation.nodes) {
          found.push(`${state}: ${violation.id} (${violation.impact}) ${node.target.join(' ')} — ${node.failureSummary?.split('\n').slice(1).join(' ').trim()}`);
        }
      }
    });
    expect(found, found.join('\n')).toEqual([]);
  });
}
