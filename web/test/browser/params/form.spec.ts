// The settings form: each field saved on its change, the numeric reading rules, job presets,
// the lunch switch, rest patterns, refused changes and the formula boxes.
import { expect, test, type Page } from '@playwright/test';
import type { SalaryParams } from '../../../src/engine';
import { defaultSettings, readStorage, readStored, recordDialogs, seedStorage, setClock, shoot } from '../harness';
import { gotoSettings, openSettings } from './helpers';

const rateText = (page: Page) => page.locator('.formula-box', { hasText: 'FORMULA / RATE' }).locator('.formula-text');
const hoursText = (page: Page) => page.locator('.formula-box', { hasText: 'FORMULA / HOURS' }).locator('.formula-text');
const field = (page: Page, name: string) => page.getByLabel(name, { exact: true });
const segButton = (page: Page, name: string) => page.locator('.seg-item', { hasText: new RegExp(`^${name}$`) });

async function commitText(page: Page, name: string, text: string): Promise<void> {
  const input = field(page, name);
  await input.fill(text);
  await input.blur();
}

test.beforeEach(async ({ page }) => {
  await setClock(page, '2025-03-12T10:00:00');
});

test.describe('numeric fields', () => {
  const cases = [
    { name: 'cleared monthly salary stores 0', seed: { monthlySalary: 8000 }, label: '税后月薪（到手工资）', text: '', key: 'monthlySalary', stored: 0, shown: '0' },
    { name: 'pay day 0 stores 1', seed: {}, label: '每月发薪日', text: '0', key: 'payDay', stored: 1, shown: '1' },
    { name: 'pay day 15.7 stores 15', seed: { payDay: 20 }, label: '每月发薪日', text: '15.7', key: 'payDay', stored: 15, shown: '15' },
    { name: 'cleared pay day stores 1', seed: { payDay: 20 }, label: '每月发薪日', text: '', key: 'payDay', stored: 1, shown: '1' },
    { name: 'hourly pay 25.55 stored, shown with one decimal', seed: { salaryType: 'hourly' as const }, label: '时薪（元/小时）', text: '25.55', key: 'hourlySalary', stored: 25.55, shown: '25.6' },
    { name: 'fund with exponent', seed: {}, label: '月度公积金（个人+公司合计）', text: '1.2e3', key: 'monthlyFund', stored: 1200, shown: '1200' },
    { name: 'weekday multiplier', seed: {}, label: '平时加班倍率（默认1.5倍）', text: '1.75', key: 'weekdayOvertimeRate', stored: 1.75, shown: '1.75' },
  ];
  for (const c of cases) {
    test(c.name, async ({ page }) => {
      const dialogs = recordDialogs(page);
      await seedStorage(page, { salary_params: defaultSettings(c.seed as Partial<SalaryParams>) });
      await gotoSettings(page);
      await commitText(page, c.label, c.text);
      await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.[c.key as keyof SalaryParams]).toBe(c.stored);
      await expect(field(page, c.label)).toHaveValue(c.shown);
      expect(dialogs.seen).toEqual([]);
    });
  }

  test('the hourly rows show this month\'s recorded hours before today', async ({ page }) => {
    const entry = (minutes: number) => ({ minutes, updatedAt: 1, billing: { regularHourly: 30, overtimeHourly: 45, rest: false, dailyMinutes: 480, manual: true } });
    await seedStorage(page, {
      salary_params: defaultSettings({ salaryType: 'hourly', hourlySalary: 30 }),
      // 615 minutes before today is 10.25 hours; today's and February's minutes do not count.
      work_log: { '2025-02-28': entry(600), '2025-03-10': entry(480), '2025-03-11': entry(135), '2025-03-12': entry(60) },
    });
    const screen = await gotoSettings(page);
    await expect(screen.locator('.field-row', { hasText: '本月已工作时长（小时）' }).locator('.field-value')).toHaveText('10.3');
    await expect(field(page, '时薪（元/小时）')).toHaveValue('30.0');
    await expect(screen.getByText('已根据每日上班记录自动汇总，去首页「本月已赚」柱状图可编辑每天的工时')).toBeVisible();
    await expect(field(page, '税后月薪（到手工资）')).toHaveCount(0);
    await segButton(page, '月薪制').click();
    await expect(field(page, '税后月薪（到手工资）')).toHaveValue('0');
    await expect(field(page, '时薪（元/小时）')).toHaveCount(0);
    expect((await readStored<SalaryParams>(page, 'salary_params'))?.salaryType).toBe('monthly');
  });

  test('this month\'s recorded hours follow a work log changed in another window', async ({ page }) => {
    const entry = (minutes: number) => ({ minutes, updatedAt: 1, billing: { regularHourly: 30, overtimeHourly: 45, rest: false, dailyMinutes: 480, manual: true } });
    await seedStorage(page, {
      salary_params: defaultSettings({ salaryType: 'hourly', hourlySalary: 30 }),
      work_log: { '2025-03-10': entry(480) },
    });
    const screen = await gotoSettings(page);
    const hours = screen.locator('.field-row', { hasText: '本月已工作时长（小时）' }).locator('.field-value');
    await expect(hours).toHaveText('8.0');

    // The other window writes only the work log; the settings stay as they are.
    const other = await page.context().newPage();
    await setClock(other, '2025-03-12T10:00:00');
    await other.goto('/');
    await other.evaluate((log) => localStorage.setItem('work_log', JSON.stringify(log)), {
      '2025-03-10': entry(480),
      '2025-03-11': entry(135),
    });
    await expect(hours).toHaveText('10.3');
    await other.close();
  });
});

test.describe('formula boxes', () => {
  const cases = [
    {
      name: 'defaults with a monthly salary of 8000',
      seed: { monthlySalary: 8000 },
      rate: '时薪=月均收入÷(月均计薪天数×日有效工时)；双休·月均计薪 21.75 天·时薪 ¥45.977/h·每分钟 ¥0.7663',
      hours: ['有效工作时长=下班时间-上班时间-午休(60分钟)', '每日有效 8.00 小时 · 日薪 ¥367.82'],
    },
    {
      name: 'lunch partly before the start of work: full length shown, overlap deducted',
      seed: { monthlySalary: 8000, workStart: '12:30' },
      rate: '时薪=月均收入÷(月均计薪天数×日有效工时)；双休·月均计薪 21.75 天·时薪 ¥73.563/h·每分钟 ¥1.2261',
      hours: ['有效工作时长=下班时间-上班时间-午休(60分钟)', '每日有效 5.00 小时 · 日薪 ¥367.82'],
    },
    {
      name: 'hourly pay',
      seed: { salaryType: 'hourly' as const, hourlySalary: 25.125, lunchEnd: '12:30' },
      rate: '时薪制·时薪 ¥25.13/h · 每分钟 ¥0.4188 · 日薪 ¥213.56',
      hours: ['有效工作时长=下班时间-上班时间-午休(30分钟)', '每日有效 8.50 小时 · 日薪 ¥213.56'],
    },
  ];
  for (const c of cases) {
    test(c.name, async ({ page }) => {
      await seedStorage(page, { salary_params: defaultSettings(c.seed as Partial<SalaryParams>) });
      await gotoSettings(page);
      await expect(rateText(page)).toHaveText([c.rate]);
      await expect(hoursText(page)).toHaveText(c.hours);
    });
  }

  test('follow a change of the monthly salary at once', async ({ page }) => {
    await page.goto('/');
    await openSettings(page);
    await expect(rateText(page)).toHaveText(['时薪=月均收入÷(月均计薪天数×日有效工时)；双休·月均计薪 21.75 天·时薪 ¥0.000/h·每分钟 ¥0.0000']);
    await commitText(page, '税后月薪（到手工资）', '9000');
    await expect(rateText(page)).toHaveText(['时薪=月均收入÷(月均计薪天数×日有效工时)；双休·月均计薪 21.75 天·时薪 ¥51.724/h·每分钟 ¥0.8621']);
    await expect(hoursText(page).nth(1)).toHaveText('每日有效 8.00 小时 · 日薪 ¥413.79');
  });
});

test.describe('job types', () => {
  test('delivery from monthly pay takes the preset and keeps everything else', async ({ page }) => {
    const before = defaultSettings({
      monthlySalary: 9000,
      monthlyFund: 800,
      hourlySalary: 30,
      holidayOvertimeRate: 3.5,
      weekdayOvertimeRate: 1.8,
      overtimeHourly: 40,
      payDay: 10,
      joinDate: '2024-05-06',
      gender: '女',
      extraIncome: [{ id: '1741680000000', amount: 200, note: '奖金', date: '2025-03-01' }],
      restDates: ['2025-03-03'],
    });
    await seedStorage(page, { salary_params: before });
    await gotoSettings(page);
    await segButton(page, '外卖行业').click();
    await expect
      .poll(() => readStored(page, 'salary_params'))
      .toEqual({
        ...before,
        jobType: 'delivery',
        salaryType: 'hourly',
        workStart: '10:00',
        workEnd: '21:00',
        lunchStart: '12:00',
        lunchEnd: '13:00',
        hasLunch: false,
        scheduleType: 'alt',
        overtimeType: 'rate',
        weekdayOvertimeRate: 1.5,
        weekendOvertimeRate: 2,
      });
    await expect(segButton(page, '外卖行业')).toHaveAttribute('aria-pressed', 'true');
    await expect(segButton(page, '办公室')).toHaveAttribute('aria-pressed', 'false');
    await expect(segButton(page, '时薪制')).toHaveClass(/\bactive\b/);
    await expect(segButton(page, '大小周')).toHaveAttribute('aria-pressed', 'true');
    await expect(field(page, '时薪（元/小时）')).toHaveValue('30.0');
    await expect(field(page, '上班时间')).toHaveValue('10:00');
    await expect(field(page, '下班时间')).toHaveValue('21:00');
    await expect(page.getByText('午休已关闭，工作时长 = 下班 - 上班（不扣除午休）')).toBeVisible();
    await expect(rateText(page)).toHaveText(['时薪制·时薪 ¥30.00/h · 每分钟 ¥0.5000 · 日薪 ¥330.00']);
  });

  test('catering with an hourly pay of 25', async ({ page }) => {
    await seedStorage(page, { salary_params: defaultSettings({ salaryType: 'hourly', hourlySalary: 25 }) });
    await gotoSettings(page);
    await segButton(page, '餐饮服务行业').click();
    await expect(rateText(page)).toHaveText(['时薪制·时薪 ¥25.00/h · 每分钟 ¥0.4167 · 日薪 ¥275.00']);
    await expect(hoursText(page)).toHaveText(['有效工作时长=下班时间-上班时间-午休(60分钟)', '每日有效 11.00 小时 · 日薪 ¥275.00']);
    await expect(page.getByText('月均计薪 26 天', { exact: true })).toBeVisible();
  });

  test('choosing the current job again restores its end of work', async ({ page }) => {
    await seedStorage(page, { salary_params: defaultSettings({ jobType: 'sales', workEnd: '18:30', lunchEnd: '13:30', scheduleType: 'single' }) });
    await gotoSettings(page);
    await field(page, '下班时间').fill('20:00');
    await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.workEnd).toBe('20:00');
    await segButton(page, '销售行业').click();
    await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.workEnd).toBe('18:30');
    await expect(field(page, '下班时间')).toHaveValue('18:30');
  });

  test('the six jobs stand in two rows of three', async ({ page }) => {
    await gotoSettings(page);
    const tops = await page.locator('.seg-item-wrap').evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().top)));
    expect(tops).toHaveLength(6);
    expect(new Set(tops.slice(0, 3)).size).toBe(1);
    expect(new Set(tops.slice(3)).size).toBe(1);
    expect(tops[3]).toBeGreaterThan(tops[0]);
  });
});

test.describe('working time', () => {
  test('the lunch switch replaces the lunch fields by its tip and back', async ({ page }) => {
    await gotoSettings(page);
    const toggle = page.locator('label.toggle');
    await expect(toggle).toHaveClass(/\bon\b/);
    await expect(field(page, '午休开始')).toHaveValue('12:00');
    await toggle.click();
    await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.hasLunch).toBe(false);
    await expect(toggle).not.toHaveClass(/\bon\b/);
    await expect(field(page, '午休开始')).toHaveCount(0);
    await expect(field(page, '午休结束（不计入收入）')).toHaveCount(0);
    await expect(page.getByText('午休已关闭，工作时长 = 下班 - 上班（不扣除午休）')).toBeVisible();
    await expect(hoursText(page)).toHaveText(['有效工作时长=下班时间-上班时间（无午休）', '每日有效 9.00 小时 · 日薪 ¥0.00']);
    // The keyboard reaches the hidden checkbox.
    await page.getByRole('checkbox', { name: '午休' }).focus();
    await page.keyboard.press('Space');
    await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.hasLunch).toBe(true);
    await expect(field(page, '午休结束（不计入收入）')).toHaveValue('13:00');
  });

  test('a refused switch stays where the stored settings have it', async ({ page }) => {
    const dialogs = recordDialogs(page);
    await seedStorage(page, { salary_params: defaultSettings({ hasLunch: false, lunchStart: '13:00', lunchEnd: '12:00' }) });
    await gotoSettings(page);
    await page.locator('label.toggle').click();
    await expect.poll(() => dialogs.seen).toEqual(['alert: 午休结束时间须晚于开始时间']);
    await expect(page.getByRole('checkbox', { name: '午休' })).not.toBeChecked();
    await expect(page.locator('label.toggle')).not.toHaveClass(/\bon\b/);
    expect((await readStored<SalaryParams>(page, 'salary_params'))?.hasLunch).toBe(false);
  });

  const patterns = [
    { button: '单休', value: 'single', tip: '月均计薪 26 天', name: '单休·月均计薪 26 天·时薪 ¥38.462' },
    { button: '大小周', value: 'alt', tip: '月均计薪 24 天', name: '大小周·月均计薪 24 天·时薪 ¥41.667' },
    { button: '双休', value: 'double', tip: '月均计薪 21.75 天', name: '双休·月均计薪 21.75 天·时薪 ¥45.977' },
  ];
  test('the rest-pattern tip follows the chosen pattern', async ({ page }) => {
    await seedStorage(page, { salary_params: defaultSettings({ monthlySalary: 8000 }) });
    await gotoSettings(page);
    for (const p of patterns) {
      await segButton(page, p.button).click();
      await expect(page.locator('.field-tip', { hasText: /^月均计薪 / })).toHaveText(p.tip);
      await expect(rateText(page)).toContainText(p.name);
      expect((await readStored<SalaryParams>(page, 'salary_params'))?.scheduleType).toBe(p.value);
    }
  });

  test('overtime rows follow the overtime type', async ({ page }) => {
    await gotoSettings(page);
    await expect(field(page, '法定节日加班倍率（默认3倍）')).toHaveAttribute('min', '0');
    await expect(field(page, '平时加班倍率（默认1.5倍）')).not.toHaveAttribute('min');
    await segButton(page, '按小时').click();
    await expect(field(page, '法定节日加班倍率（默认3倍）')).toHaveCount(0);
    await commitText(page, '加班时薪（元/小时）', '55.5');
    await expect.poll(() => readStored(page, 'salary_params')).toMatchObject({ overtimeType: 'hour', overtimeHourly: 55.5 });
  });

  test('the join date is saved and cleared', async ({ page }) => {
    await gotoSettings(page);
    const joinDate = page.getByLabel('入职时间（工资从当天起算，外快独立）');
    await expect(joinDate).toHaveAttribute('id', 'join-date');
    await joinDate.fill('2024-09-02');
    await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.joinDate).toBe('2024-09-02');
    await joinDate.fill('');
    await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.joinDate).toBe('');
  });
});

test.describe('refused changes', () => {
  const cases = [
    { label: '每月发薪日', text: '32', message: '发薪日须为1到31日' },
    { label: '下班时间', text: '08:00', message: '下班时间须晚于上班时间，当前暂不支持跨夜班' },
    { label: '上班时间', text: '', message: '请输入有效的工作与午休时间' },
    { label: '税后月薪（到手工资）', text: '-5', message: '工资、工时和倍率须为有效的非负数字' },
  ];
  for (const c of cases) {
    test(`${c.label} "${c.text}" is refused with its message`, async ({ page }) => {
      const dialogs = recordDialogs(page);
      await seedStorage(page, { salary_params: defaultSettings({ monthlySalary: 8000 }) });
      await gotoSettings(page);
      const stored = (await readStorage(page)).salary_params;
      const rate = await rateText(page).textContent();
      await commitText(page, c.label, c.text);
      await expect.poll(() => dialogs.seen).toEqual([`alert: ${c.message}`]);
      expect((await readStorage(page)).salary_params).toBe(stored);
      await expect(field(page, c.label)).toHaveValue(c.text);
      await expect(rateText(page)).toHaveText([rate ?? '']);
    });
  }
});

test('screenshots of the settings screen in light and dark', async ({ page }) => {
  await seedStorage(page, { salary_params: defaultSettings({ monthlySalary: 8000, monthlyFund: 1200, joinDate: '2024-09-02' }) });
  // Tall enough for the whole screen with both cards open, so that nothing scrolls.
  await page.setViewportSize({ width: 420, height: 3400 });
  for (const mode of ['light', 'dark'] as const) {
    await page.goto('/');
    await page.evaluate((m) => localStorage.setItem('theme_mode', JSON.stringify(m)), mode);
    await page.reload();
    const screen = await openSettings(page);
    await page.getByRole('button', { name: '隐私说明', exact: true }).click();
    await page.getByRole('button', { name: '注销账号', exact: true }).click();
    await expect(screen.locator('.card', { hasText: '注销前请先导出数据' })).toBeVisible();
    await page.locator('.content').evaluate((el) => el.scrollTo(0, 0));
    await page.waitForTimeout(800); // let the page transition and the card styles settle
    await shoot(page, `params-${mode}`);
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(mode === 'dark');
  }
});
