import { expect, test } from '@playwright/test';
import { SUNDAY, WORKDAY, countdown, openHome, storedLog, storedParams, typedEntry } from './fixture';

test.describe('home screen through the working day', () => {
  test('after work at 19:00 shows the whole day and samples 480 minutes once', async ({ page }) => {
    await openHome(page, `${WORKDAY}T19:00:00`);
    await expect(page.locator('.status-badge')).toHaveText('下班了');
    await expect(page.locator('.status-badge')).toHaveClass(/working/);
    await expect(page.locator('.status-badge')).toHaveClass(/after/);
    await expect(page.locator('.earned-label')).toHaveText('今日已赚');
    await expect(page.locator('.countdown-label')).toHaveText('距离下班还有');
    await expect(countdown(page)).toHaveText('0小时0分0秒');
    await expect(page.locator('.progress-text')).toHaveText('已工作 8小时0分钟 · 进度 100%');
    await expect(page.locator('.progress-fill')).toHaveAttribute('style', 'width: 100%;');
    await expect(page.locator('.earned-odometer .sr-only')).toHaveText('344.828');

    const first = (await storedLog(page))[WORKDAY];
    expect(first.minutes).toBe(480);
    expect(first.billing?.manual).toBe(false);
    await page.clock.runFor(3000);
    expect((await storedLog(page))[WORKDAY].modifiedAt).toBe(first.modifiedAt);
  });

  test('rates and the month card', async ({ page }) => {
    await openHome(page, `${WORKDAY}T19:00:00`);
    const values = page.locator('.info-value');
    await expect(values).toHaveText(['¥43.10/时', '¥0.7184', '¥344.83（8.00小时）']);
    await expect(page.locator('.stat-label').nth(1)).toHaveText('本月已赚（含估算）');
    await expect(page.locator('.cal-date')).toHaveText('3月9日 周一');
    await expect(page.locator('.cal-sub')).toHaveText('工作日');
    await expect(page.locator('.day-tag')).toHaveClass(/day-tag-weekday/);
  });

  test('before work at 08:00 counts down to the start', async ({ page }) => {
    await openHome(page, `${WORKDAY}T08:00:00`);
    await expect(page.locator('.countdown-label')).toHaveText('距离上班还有');
    await expect(countdown(page)).toHaveText('1小时0分0秒');
    await expect(page.locator('.countdown-odometer .odometer')).toHaveText(/^0123456789/);
    await expect(page.locator('.status-badge')).toHaveText('未开始');
    await expect(page.locator('.earned-label')).toHaveText('此刻已赚');
    expect(await storedLog(page)).toEqual({});
  });

  test('during work at 10:30 the figure rises and one sample is written per minute', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await expect(page.locator('.status-badge')).toHaveText('上班中');
    await expect(page.locator('.progress-text')).toHaveText('已工作 1小时30分钟 · 进度 19%');
    expect((await storedLog(page))[WORKDAY].minutes).toBe(90);
    await page.clock.runFor(61_000);
    await expect(page.locator('.progress-text')).toHaveText('已工作 1小时31分钟 · 进度 19%');
    expect((await storedLog(page))[WORKDAY].minutes).toBe(91);
  });

  test('at lunch nothing is sampled until work resumes', async ({ page }) => {
    await openHome(page, `${WORKDAY}T12:30:00`);
    await expect(page.locator('.status-badge')).toHaveText('午休中');
    await expect(page.locator('.earned-label')).toHaveText('午休中 · 暂停累计');
    expect(await storedLog(page)).toEqual({});
    await page.clock.runFor(31 * 60_000);
    await expect(page.locator('.status-badge')).toHaveText('上班中');
    expect((await storedLog(page))[WORKDAY].minutes).toBe(181);
  });

  test('a rest day counts down to the end of work and samples nothing', async ({ page }) => {
    await openHome(page, `${SUNDAY}T08:00:00`);
    await expect(page.locator('.status-badge')).toHaveText('休息日');
    await expect(page.locator('.countdown-label')).toHaveText('距离下班还有');
    await expect(countdown(page)).toHaveText('10小时0分0秒');
    await expect(page.locator('.day-tag')).toHaveClass(/day-tag-weekend/);
    expect(await storedLog(page)).toEqual({});
  });

  test('the page hidden all afternoon records the whole day when shown again', async ({ page }) => {
    await openHome(page, `${WORKDAY}T14:00:00`);
    expect((await storedLog(page))[WORKDAY].minutes).toBe(240);
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.clock.runFor(5 * 3600_000);
    expect((await storedLog(page))[WORKDAY].minutes).toBe(240);
    await expect(page.locator('.status-badge')).toHaveText('上班中');
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await expect(page.locator('.status-badge')).toHaveText('下班了');
    expect((await storedLog(page))[WORKDAY].minutes).toBe(480);
  });
});

test.describe('today switches', () => {
  test('today in the rest days', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`, { settings: { restDates: [WORKDAY, '2026-03-01'] } });
    await expect(page.locator('.status-badge')).toHaveText('今日休息');
    await expect(page.locator('.earned-label')).toHaveText('今日休息 · 暂停计薪');
    const rest = page.locator('.rest-toggle');
    await expect(rest).toHaveText('今日休息 开');
    await expect(rest).toHaveAttribute('aria-checked', 'true');
    await expect(page.locator('.fish-btn')).toBeDisabled();
    await rest.click();
    await expect(rest).toHaveText('今日休息 关');
    expect((await storedParams(page)).restDates).toEqual(['2026-03-01']);
    await expect(page.locator('.status-badge')).toHaveText('上班中');
  });

  test('the leave flag reads as leave and one click clears it', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`, { settings: { isLeave: true } });
    await expect(page.locator('.status-badge')).toHaveText('请假中');
    await expect(page.locator('.rest-toggle')).toHaveText('今日休息 开');
    await page.locator('.rest-toggle').click();
    await expect(page.locator('.rest-toggle')).toHaveAttribute('aria-checked', 'false');
    const stored = await storedParams(page);
    expect(stored.isLeave).toBe(false);
    expect(stored.restDates ?? []).toEqual([]);
  });

  test('turning rest on ends slacking and adds today', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await page.locator('.fish-btn').click();
    await expect(page.locator('.fish-btn')).toHaveClass(/fishing/);
    await page.locator('.rest-toggle').click();
    await expect(page.locator('.rest-toggle')).toHaveText('今日休息 开');
    await expect(page.locator('.fish-btn')).not.toHaveClass(/fishing/);
    expect((await storedParams(page)).restDates).toEqual([WORKDAY]);
  });

  test('slacking during work and after work', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await page.locator('.fish-btn').click();
    await expect(page.locator('.status-badge')).toHaveText('摸鱼中');
    await expect(page.locator('.fish-btn-text')).toHaveText('摸鱼中…');
    const figure = await page.locator('.earned-odometer .sr-only').textContent();
    await page.clock.runFor(5000);
    // The figure stands still while slacking.
    await expect(page.locator('.earned-odometer .sr-only')).toHaveText(figure!);
    await page.locator('.fish-btn').click();
    await expect(page.locator('.fish-btn-text')).toHaveText('摸鱼');
  });

  test('slacking after work still reads as slacking', async ({ page }) => {
    const at = Date.parse(`${WORKDAY}T18:30:00+08:00`);
    await openHome(page, `${WORKDAY}T19:00:00`, { slacking: { isFishing: true, startAt: at } });
    await expect(page.locator('.status-badge')).toHaveText('摸鱼中');
  });

  test('the typed-record banner asks before returning to automatic timing', async ({ page }) => {
    await openHome(page, `${WORKDAY}T15:00:00`, { workLog: { [WORKDAY]: typedEntry(420) } });
    const banner = page.getByText('今日工时已手工确认');
    await expect(banner).toBeVisible();
    await expect(page.locator('.progress-text')).toHaveText('已工作 7小时0分钟 · 进度 88%');

    const questions: string[] = [];
    page.once('dialog', (d) => {
      questions.push(d.message());
      void d.dismiss();
    });
    await page.getByRole('button', { name: '恢复自动计时' }).click();
    await expect(banner).toBeVisible();
    expect((await storedLog(page))[WORKDAY].billing?.manual).toBe(true);

    page.once('dialog', (d) => {
      questions.push(d.message());
      void d.accept();
    });
    await page.getByRole('button', { name: '恢复自动计时' }).click();
    await expect(banner).toBeHidden();
    const entry = (await storedLog(page))[WORKDAY];
    expect(entry.billing?.manual).toBe(false);
    expect(entry.minutes).toBe(300);
    expect(questions).toEqual(['恢复按作息自动计时？原手工记录会保留副本。', '恢复按作息自动计时？原手工记录会保留副本。']);
  });

  test('a picture that fails falls back once to the job picture 01', async ({ page }) => {
    await page.route('**/assets/workers/office/02-*', (route) => route.fulfill({ status: 404, body: '' }));
    await openHome(page, `${WORKDAY}T10:30:00`);
    const img = page.locator('.worker-img');
    await expect(img).toHaveAttribute('alt', '努力工作');
    await expect(img).toHaveAttribute('src', '/assets/workers/office/01-男-精神满满.webp');
    await page.clock.runFor(3000);
    await expect(img).toHaveAttribute('src', '/assets/workers/office/01-男-精神满满.webp');
    expect(await img.evaluate((el: HTMLImageElement) => el.naturalWidth)).toBeGreaterThan(0);
  });

  test('the hint row goes to the settings', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await page.locator('.hint-row').click();
    await expect(page.locator('.hero-card')).toHaveCount(0);
    await expect(page.locator('.tab-item.active')).toContainText('设置');
  });
});

test.describe('overtime', () => {
  const cases = [
    { over: {}, line: '今天加班，平时 1.5 倍 · ¥64.655/时，打开后计时', disabled: false },
    {
      over: { overtimeType: 'hour' as const, overtimeHourly: 50, overtimeHours: 2 },
      line: '今天加班（2小时），按小时 ¥50/时',
      disabled: false,
    },
    { over: { overtimeType: 'hour' as const, overtimeHourly: 0 }, line: '请先在设置填写大于 0 的加班时薪', disabled: true },
  ];
  for (const { over, line, disabled } of cases) {
    test(`the overtime line: ${line}`, async ({ page }) => {
      await openHome(page, `${WORKDAY}T10:30:00`, { settings: over });
      await expect(page.locator('.overtime-text')).toHaveText(line);
      if (disabled) await expect(page.locator('.overtime-card .switch')).toBeDisabled();
      else await expect(page.locator('.overtime-card .switch')).toBeEnabled();
    });
  }

  test('on a statutory holiday the line names the holiday multiplier', async ({ page }) => {
    await openHome(page, '2026-10-01T10:30:00');
    await expect(page.locator('.overtime-text')).toHaveText('今天加班，法定节日 3 倍 · ¥129.310/时，打开后计时');
    await expect(page.locator('.day-tag')).toHaveClass(/day-tag-holiday/);
    await expect(page.locator('.day-tag')).toHaveText('法定节日');
  });
});

test.describe('theme switch and sign-in bar', () => {
  test('a click turns the theme dark, covers the window and flips the cards', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    const overlay = page.locator('.theme-overlay');
    await expect(overlay).toHaveAttribute('style', 'width: 0px; height: 0px; opacity: 0;');
    await page.locator('.theme-toggle').click();
    await expect(page.locator('html')).toHaveClass(/dark/);
    await expect(page.locator('.theme-toggle')).toHaveAttribute('aria-pressed', 'true');
    await expect(overlay).toHaveAttribute('style', 'width: 2340px; height: 2340px; opacity: 1;');
    expect(await page.evaluate(() => localStorage.getItem('theme_mode'))).toBe('"dark"');
    const root = page.locator('.page');
    await expect(root).not.toHaveClass(/theme-fx/);
    await page.clock.runFor(40);
    await expect(root).toHaveClass(/theme-fx/);
    await page.clock.runFor(800);
    await expect(root).not.toHaveClass(/theme-fx/);
  });

  test('dragging the thumb grows the overlay with the drag', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    const box = (await page.locator('.theme-toggle .thumb').boundingBox())!;
    await page.mouse.move(box.x + 15, box.y + 15);
    await page.mouse.down();
    await page.mouse.move(box.x + 24, box.y + 15);
    // 9 px of a 36 px travel: a quarter of the way, opacity 1.4 × 0.25.
    await expect(page.locator('.theme-overlay')).toHaveAttribute('style', 'width: 585px; height: 585px; opacity: 0.35;');
    await page.mouse.up();
    // Released before the middle: it settles on light again and the overlay goes.
    await expect(page.locator('.theme-overlay')).toHaveAttribute('style', 'width: 0px; height: 0px; opacity: 0;');
    await expect(page.locator('html')).not.toHaveClass(/dark/);
  });

  test('signed out, the bar offers the sign-in dialog', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await expect(page.locator('.auth-hint')).toHaveText('登录后可同步数据；离线修改请留意同步状态');
    await page.getByRole('button', { name: '手机号登录' }).click();
    await expect(page.getByRole('dialog', { name: '手机号登录' })).toBeVisible();
  });
});
