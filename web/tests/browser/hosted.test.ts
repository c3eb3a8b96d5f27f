import { expect, test, type Route } from '@playwright/test';

// The page opened by the cleaner: a launch nonce in the fragment, traded once for
// the session secret that every call then carries. The host is played here by
// request interception.

const nonce = '0123456789abcdef0123456789abcdef';
const secret = 'f'.repeat(64);

const answers: Record<string, unknown> = {
  GetDashboard: {
    rules: [
      {
        key: 'user_temp', name: 'Gerçek geçici dosyalar', category: 'Sistem', description: 'Host kuralı', paths: ['C:\\Temp'],
        handler: 'filesystem', minAgeHours: 24, risk: 10, defaultSafe: true, defaultAggressive: true, requiresAdmin: false,
        reversible: true, supportsPreview: true,
      },
    ],
    stats: { totalFreedBytes: 0, totalRuns: 0, startupCount: 0 },
  },
  GetCleanHistory: [],
  GetQuarantineJobs: { jobs: [], totalBytes: 0, warnings: [] },
  WindowMinimise: null,
};

test('hosted: trades the nonce, drops the fragment and sends the secret with every call', async ({ page, baseURL }) => {
  const sessions: unknown[] = [];
  const calls: Array<{ operation: string; secret?: string; origin?: string; body: unknown }> = [];
  await page.route('**/session', async (route: Route) => {
    sessions.push(route.request().postDataJSON());
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ secret }) });
  });
  await page.route('**/api/*', async (route: Route) => {
    const request = route.request();
    const operation = new URL(request.url()).pathname.replace('/api/', '');
    const headers = await request.allHeaders();
    calls.push({ operation, secret: headers['x-zenvora-session'], origin: headers.origin, body: request.postDataJSON() });
    const body = operation in answers ? { result: answers[operation] } : { error: 'bilinmeyen işlem' };
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
  });

  await page.goto(`/#nonce=${nonce}`);
  await expect(page.locator('.app')).toHaveAttribute('data-loaded', 'true');
  await expect(page.locator('html')).toHaveAttribute('data-host', 'hosted');
  expect(new URL(page.url()).hash).toBe('');
  expect(sessions).toEqual([{ nonce }]);
  expect(calls.map((call) => call.operation).sort()).toEqual(['GetCleanHistory', 'GetDashboard', 'GetQuarantineJobs']);
  expect(calls.find((call) => call.operation === 'GetCleanHistory')?.body).toEqual([20]);
  for (const call of calls) {
    expect(call.secret).toBe(secret);
    expect(call.origin).toBe(new URL(baseURL ?? '').origin);
  }

  // The host's rule list is used, not the sample catalog.
  await page.getByRole('radio', { name: /^Özel/ }).click();
  await expect(page.getByRole('button', { name: 'Sistem (1/1)' })).toBeVisible();

  await page.getByRole('button', { name: 'Pencereyi küçült' }).click();
  await expect.poll(() => calls.some((call) => call.operation === 'WindowMinimise' && call.secret === secret)).toBe(true);

  // A reload keeps the session without a second exchange.
  await page.reload();
  await expect(page.locator('html')).toHaveAttribute('data-host', 'hosted');
  await expect(page.locator('.app')).toHaveAttribute('data-loaded', 'true');
  expect(sessions).toHaveLength(1);
});

test('hosted: a refused nonce shows the connection error instead of sample data', async ({ page }) => {
  await page.route('**/session', (route) =>
    route.fulfill({ status: 403, contentType: 'application/json', body: JSON.stringify({ error: 'başlatma anahtarı geçersiz' }) }),
  );
  await page.goto(`/#nonce=${nonce}`);
  await expect(page.getByRole('alert').filter({ hasText: 'Bilgiler yüklenemedi' })).toContainText('başlatma anahtarı geçersiz');
  await expect(page.locator('.app')).toHaveAttribute('data-loaded', 'false');
  await expect(page.getByRole('button', { name: 'Taramayı Başlat' })).toBeDisabled();
});

test('hosted: a technical warning reads plain first and keeps the service text behind "Teknik ayrıntı"', async ({ page }) => {
  const technical = 'HKLM 32-bit Uninstall okunamadı: File not found.';
  await page.route('**/session', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ secret }) }));
  await page.route('**/api/*', async (route) => {
    const operation = new URL(route.request().url()).pathname.replace('/api/', '');
    const result = operation === 'GetDashboard' ? { ...(answers.GetDashboard as object), warnings: [technical] } : answers[operation];
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(operation in answers ? { result } : { error: 'bilinmeyen işlem' }) });
  });
  await page.goto(`/#nonce=${nonce}`);
  const notice = page.getByRole('alert').filter({ hasText: 'Kurulu programların listesinin bir kısmı okunamadı.' });
  await expect(notice).toBeVisible();
  const toggle = notice.getByRole('button', { name: 'Teknik ayrıntı' });
  await expect(toggle).toHaveAttribute('aria-expanded', 'false');
  await expect(notice.getByText(technical)).toBeHidden();
  await toggle.click();
  await expect(toggle).toHaveAttribute('aria-expanded', 'true');
  await expect(notice.getByText(technical)).toBeVisible();
  // Opened, the notice waits for its reader instead of leaving after its few seconds.
  await page.waitForTimeout(4000);
  await expect(notice).toBeVisible();
  await notice.getByRole('button', { name: 'Bildirimi kapat' }).click();
  await expect(notice).toHaveCount(0);
});
