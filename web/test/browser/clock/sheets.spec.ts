import { expect, test, type Page } from '@playwright/test';
import { WORKDAY, openHome, storedLog, storedParams, typedEntry } from './fixture';

const overtimeSwitch = (page: Page) => page.locator('.overtime-card .switch');
const sheet = (page: Page, label: string) => page.getByRole('dialog', { name: label });

test.describe('overtime sheet', () => {
  test('confirming 2 hours switches overtime on and survives a tab change', async ({ page }) => {
    await openHome(page, `${WORKDAY}T17:00:00`);
    // The overtime line beside the switch names it.
    await expect(overtimeSwitch(page)).toHaveAccessibleName(/^今天加班，平时 1\.5 倍/);
    await overtimeSwitch(page).check();
    const panel = sheet(page, '设置加班时长');
    await expect(panel).toBeVisible();
    await expect(panel.locator('.ot-slider-val')).toHaveText('1 小时');
    await expect(panel.locator('.ot-quick-chip.active')).toHaveText('1h');
    await expect(panel.locator('.ot-slider')).toBeFocused();
    await panel.getByRole('button', { name: '2h' }).click();
    await expect(panel.locator('.ot-slider')).toHaveValue('2');
    // The slider is named by the sheet's title and speaks its value in hours, as shown.
    await expect(panel.locator('.ot-slider')).toHaveAccessibleName('设置加班时长');
    await expect(panel.locator('.ot-slider')).toHaveAttribute('aria-valuetext', '2 小时');
    await panel.getByRole('button', { name: '确定' }).click();
    await expect(panel).toBeHidden();

    await expect(overtimeSwitch(page)).toBeChecked();
    await expect(page.locator('.overtime-hours')).toHaveText('加班 2 小时');
    await expect(page.locator('.overtime-text')).toContainText('（2小时）');
    const stored = await storedParams(page);
    expect(stored.isOvertime).toBe(true);
    expect(stored.overtimeHours).toBe(2);

    await page.locator('.tab-item', { hasText: '外快' }).click();
    await page.locator('.tab-item', { hasText: '首页' }).click();
    await expect(page.locator('.overtime-hours')).toHaveText('加班 2 小时');
    await expect(overtimeSwitch(page)).toBeChecked();
  });

  test('opens at the stored hours, and sliding to 0 switches overtime on without a limit', async ({ page }) => {
    await openHome(page, `${WORKDAY}T17:00:00`, { settings: { overtimeHours: 2.5 } });
    await overtimeSwitch(page).check();
    const panel = sheet(page, '设置加班时长');
    await expect(panel.locator('.ot-slider-val')).toHaveText('2.5 小时');
    await expect(panel.locator('.ot-quick-chip.active')).toHaveCount(0);
    await panel.locator('.ot-slider').fill('0');
    await expect(panel.locator('.ot-slider-val')).toHaveText('0 小时');
    await panel.getByRole('button', { name: '确定' }).click();
    const stored = await storedParams(page);
    expect(stored.isOvertime).toBe(true);
    expect(stored.overtimeHours).toBe(0);
    await expect(page.locator('.overtime-hours')).toHaveCount(0);
  });

  for (const way of ['backdrop', 'Escape', '取消'] as const) {
    test(`closing by ${way} leaves overtime off`, async ({ page }) => {
      await openHome(page, `${WORKDAY}T17:00:00`);
      const before = await storedParams(page);
      await overtimeSwitch(page).check();
      const panel = sheet(page, '设置加班时长');
      await expect(panel).toBeVisible();
      // The refresh under an open sheet keeps the user's tick.
      await page.clock.runFor(2000);
      await expect(overtimeSwitch(page)).toBeChecked();
      if (way === 'backdrop') await page.locator('.modal-mask').click({ position: { x: 20, y: 20 } });
      else if (way === 'Escape') await page.keyboard.press('Escape');
      else await panel.getByRole('button', { name: '取消' }).click();
      await expect(panel).toBeHidden();
      await expect(overtimeSwitch(page)).not.toBeChecked();
      expect(await storedParams(page)).toEqual(before);
      await expect(page.locator('.hero-card')).toBeVisible();
    });
  }

  test('unticking switches overtime off and clears the hours', async ({ page }) => {
    await openHome(page, `${WORKDAY}T17:00:00`, { settings: { isOvertime: true, overtimeHours: 3 } });
    await expect(overtimeSwitch(page)).toBeChecked();
    await expect(page.locator('.overtime-hours')).toHaveText('加班 3 小时');
    await overtimeSwitch(page).uncheck();
    const stored = await storedParams(page);
    expect(stored.isOvertime).toBe(false);
    expect(stored.overtimeHours).toBe(0);
    await expect(page.locator('.overtime-hours')).toHaveCount(0);
  });

  const refused = [
    { change: 'an untick', stored: true, act: async (page: Page) => overtimeSwitch(page).click() },
    {
      change: 'a confirmation',
      stored: false,
      act: async (page: Page) => {
        await overtimeSwitch(page).check();
        await sheet(page, '设置加班时长').getByRole('button', { name: '确定' }).click();
      },
    },
  ];
  for (const { change, stored, act } of refused) {
    test(`${change} the device cannot store leaves the switch on the stored flag`, async ({ page }) => {
      await openHome(page, `${WORKDAY}T17:00:00`, { settings: { isOvertime: stored, overtimeHours: stored ? 3 : 0 } });
      const alerts: string[] = [];
      page.on('dialog', async (dialog) => {
        alerts.push(dialog.message());
        await dialog.accept();
      });
      await page.evaluate(() => {
        const realSet = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key: string, value: string) {
          if (key === 'salary_params') throw new DOMException('full', 'QuotaExceededError');
          realSet.call(this, key, value);
        };
      });
      const before = await storedParams(page);
      await act(page);
      await expect.poll(() => alerts.length).toBe(1);
      await expect(sheet(page, '设置加班时长')).toBeHidden();
      if (stored) await expect(overtimeSwitch(page)).toBeChecked();
      else await expect(overtimeSwitch(page)).not.toBeChecked();
      expect(await storedParams(page)).toEqual(before);
    });
  }
});

test.describe('calendar sheet', () => {
  test('opens on this month with today chosen, and moves between months', async ({ page }) => {
    await openHome(page, `${WORKDAY}T19:00:00`);
    await page.locator('.stat-card').first().click();
    const panel = sheet(page, '工作日日历');
    await expect(panel.locator('.cal-title')).toHaveText('2026年3月');
    await expect(panel.locator('.cal-nav').first()).toBeFocused();
    await expect(panel.locator('.cal-cell')).toHaveCount(42);
    const today = panel.locator('.cal-cell.today');
    await expect(today).toHaveClass(/selected/);
    await expect(today.locator('.cal-work-dot')).toHaveCount(1);
    await expect(panel.locator('.cal-detail-key')).toHaveText(WORKDAY);
    await expect(panel.locator('.cal-detail-type')).toHaveText('工作日');
    await expect(panel.locator('.cal-detail-hours')).toHaveText('工作时长 8小时');
    await expect(panel.locator('.cal-week-item.weekend')).toHaveText(['六', '日']);

    // A grey day of the neighbouring month is chosen while the month stays.
    const grey = panel.locator('.cal-cell.out').first();
    await expect(grey.locator('.cal-day-num')).toHaveText('23');
    await grey.click();
    await expect(grey).toHaveClass(/selected/);
    await expect(panel.locator('.cal-detail-key')).toHaveText('2026-02-23');
    await expect(panel.locator('.cal-detail-type')).toHaveText('休息日');
    await expect(panel.locator('.cal-detail-hours')).toHaveText('无上班记录');
    await expect(panel.locator('.cal-title')).toHaveText('2026年3月');

    await panel.locator('.cal-nav').first().click();
    await expect(panel.locator('.cal-title')).toHaveText('2026年2月');
    await expect(panel.locator('.cal-detail-empty')).toHaveText('点击日期查看上班时长');
    // 14 February 2026 is a make-up working day; the 16th a statutory holiday.
    const makeup = panel.locator('.cal-cell:not(.out)').nth(13);
    await expect(makeup.locator('.cal-badge')).toHaveText('班');
    await expect(makeup.locator('.cal-day-num')).toHaveClass(/makeup/);
    await makeup.click();
    await expect(panel.locator('.cal-detail-type')).toHaveText('补班日');

    await panel.getByRole('button', { name: '回今天' }).click();
    await expect(panel.locator('.cal-title')).toHaveText('2026年3月');
    await expect(panel.locator('.cal-detail-key')).toHaveText(WORKDAY);
  });

  test('goes from January back to December of the year before', async ({ page }) => {
    await openHome(page, '2026-01-15T10:00:00');
    await page.locator('.stat-card').first().press('Enter');
    const panel = sheet(page, '工作日日历');
    await panel.locator('.cal-nav').first().click();
    await expect(panel.locator('.cal-title')).toHaveText('2025年12月');
    await expect(panel.locator('.cal-cell.selected')).toHaveCount(0);
    await panel.locator('.cal-nav').last().click();
    await panel.locator('.cal-nav').last().click();
    await expect(panel.locator('.cal-title')).toHaveText('2026年2月');
  });

  test('Escape closes only the calendar', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await page.locator('.stat-card').first().click();
    const panel = sheet(page, '工作日日历');
    await expect(panel).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(panel).toBeHidden();
    await expect(page.locator('.hero-card')).toBeVisible();
    await expect(page.locator('.stat-card').first()).toBeFocused();
  });

  test('the drag threshold of a 300 px panel', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await page.addStyleTag({ content: '[role="dialog"] { height: 300px !important; max-height: 300px !important; }' });
    const open = async () => {
      await page.locator('.stat-card').first().click();
      const panel = sheet(page, '工作日日历');
      await expect(panel).toBeVisible();
      // Measure the handle only once the panel has risen into place.
      await panel.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
      return panel;
    };
    const drag = async (dy: number) => {
      await page.locator('.cal-panel').evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
      const box = (await page.locator('.cal-handle').boundingBox())!;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x, y + dy, { steps: 5 });
      await page.mouse.up();
    };

    let panel = await open();
    expect(await panel.evaluate((el) => el.getBoundingClientRect().height)).toBe(300);
    await drag(160);
    await expect(panel).toBeVisible();
    await expect(panel).toHaveAttribute('style', /transform: translateY\(0px\);/);
    await drag(-80);
    await expect(panel).toBeVisible();
    await drag(170);
    await expect(panel).toBeHidden();

    panel = await open();
    const box = (await page.locator('.cal-handle').boundingBox())!;
    await page.mouse.move(box.x + 10, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 10, box.y + 82, { steps: 4 });
    await expect(panel).toHaveClass(/dragging/);
    await expect(panel).toHaveAttribute('style', 'transform: translateY(48px);');
    await page.mouse.up();
    await expect(panel).not.toHaveClass(/dragging/);
  });
});

test.describe('income sheet', () => {
  test('draws the smallest day at 2 % and every later day too', async ({ page }) => {
    await openHome(page, `${WORKDAY}T08:00:00`, {
      workLog: { '2026-03-02': typedEntry(480, 50), '2026-03-03': typedEntry(6, 30) },
    });
    await page.locator('.stat-card').nth(1).click();
    const panel = sheet(page, '每日收入');
    await expect(panel.locator('.income-month')).toHaveText('2026年3月');
    await expect(panel.locator('.income-total-amount')).toHaveText('¥403.00');
    const fills = panel.locator('.income-bar-fill');
    await expect(fills).toHaveCount(31);
    await expect(fills.nth(1)).toHaveAttribute('style', 'height: 100%;');
    await expect(fills.nth(2)).toHaveAttribute('style', 'height: 2%;');
    await expect(fills.nth(25)).toHaveAttribute('style', 'height: 2%;');
    await expect(panel.locator('.income-bar-val').nth(1)).toHaveText('¥400');
    await expect(panel.locator('.income-bar-val').nth(25)).toHaveText('');
    await expect(fills.nth(8)).toHaveClass(/today/);
    await expect(panel.locator('.income-bar-col').nth(1)).toHaveAttribute('aria-label', '2日工时，480分钟');
    // A screen reader hears a worked day's amount as the bar's description; a day without work has none.
    await expect(panel.getByRole('button', { name: '2日工时，480分钟' })).toHaveAccessibleDescription('¥400');
    await expect(panel.locator('.income-bar-col').nth(25)).not.toHaveAttribute('aria-describedby', /./);
    await expect(panel.getByRole('button', { name: '编辑历史工作数据' })).toBeFocused();
  });

  test('typing 7.5 hours saves 450 typed minutes; clearing leaves a typed 0', async ({ page }) => {
    await openHome(page, `${WORKDAY}T08:00:00`, { workLog: { '2026-03-02': typedEntry(480) } });
    await page.locator('.stat-card').nth(1).click();
    const panel = sheet(page, '每日收入');
    const bars = panel.locator('.income-bar-col');
    // Outside edit mode the bars do nothing.
    await bars.nth(4).click();
    await expect(panel.locator('.income-edit-panel')).toHaveCount(0);

    await panel.getByRole('button', { name: '编辑历史工作数据' }).click();
    await expect(panel.locator('.income-legend-tip')).toHaveText('点击柱子填入当天工作时长');
    await bars.nth(4).click();
    const editor = panel.locator('.income-edit-panel');
    await expect(editor.locator('.income-edit-title')).toHaveText('2026-03-05（5日）');
    await expect(editor.locator('.income-edit-clear')).toHaveCount(0);
    const input = editor.locator('.income-edit-input');
    for (const bad of ['0', '-1', 'abc', '']) {
      await input.fill(bad);
      await editor.getByRole('button', { name: '保存' }).click();
      await expect(input).toHaveValue('');
    }
    expect((await storedLog(page))['2026-03-05']).toBeUndefined();
    await input.fill('7.5');
    await editor.getByRole('button', { name: '保存' }).click();
    await expect(editor).toBeHidden();
    const saved = (await storedLog(page))['2026-03-05'];
    expect(saved.minutes).toBe(450);
    expect(saved.billing?.manual).toBe(true);
    await bars.nth(4).press('Enter');
    await expect(panel.locator('.income-edit-input')).toHaveValue('7.5');
    await panel.getByRole('button', { name: '取消' }).click();

    await bars.nth(1).click();
    await panel.getByRole('button', { name: '清除记录' }).click();
    const cleared = (await storedLog(page))['2026-03-02'];
    expect(cleared.minutes).toBe(0);
    expect(cleared.billing?.manual).toBe(true);
    await expect(panel.locator('.income-bar-val').nth(1)).toHaveText('');

    // A day after today can be typed too; its bar stays empty.
    await bars.nth(20).click();
    await panel.locator('.income-edit-input').fill('8小时');
    await panel.getByRole('button', { name: '保存' }).click();
    expect((await storedLog(page))['2026-03-21'].minutes).toBe(480);
    await expect(panel.locator('.income-bar-val').nth(20)).toHaveText('');

    await panel.getByRole('button', { name: '关闭' }).click();
    await expect(panel).toBeHidden();
  });
});
