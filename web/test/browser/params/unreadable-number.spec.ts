// A number field of the settings holding a text the browser cannot read as a number (it reports
// an empty value with validity.badInput): nothing is stored, the field shows the stored value
// again and the field's message is shown. Chromium keeps "," out of a number field as it is
// typed, so "1.234,5" and "1,234.5" reach it as numbers; "1e", "--5" and "1e-" are texts it
// holds and cannot read, as a German web view holds "1.234,5".
import { expect, test, type Locator, type Page } from '@playwright/test';
import type { SalaryParams } from '../../../src/engine';
import { defaultSettings, readStorage, readStored, recordDialogs, seedStorage, setClock } from '../harness';
import { gotoSettings } from './helpers';

const field = (page: Page, name: string) => page.getByLabel(name, { exact: true });
const badInput = (input: Locator) => input.evaluate((el: HTMLInputElement) => el.validity.badInput);

/** Types the text into the emptied field as keys, then leaves it with Tab, as a user does. */
async function typeAndLeave(input: Locator, text: string): Promise<void> {
  await input.fill('');
  await input.pressSequentially(text);
  // The case only shows the fault when the browser does hold the text as unreadable.
  expect(await badInput(input)).toBe(true);
  await input.press('Tab');
}

const NUMBER_MESSAGE = '工资、工时和倍率须为有效的非负数字';

test.beforeEach(async ({ page }) => {
  await setClock(page, '2025-03-12T10:00:00');
});

test.describe('an unreadable number is refused, the stored value shown again', () => {
  const cases = [
    { label: '税后月薪（到手工资）', seed: { monthlySalary: 8000 }, text: '1e', shown: '8000', message: NUMBER_MESSAGE },
    { label: '税后月薪（到手工资）', seed: { monthlySalary: 8000 }, text: '--5', shown: '8000', message: NUMBER_MESSAGE },
    { label: '税后月薪（到手工资）', seed: { monthlySalary: 8000.5 }, text: '1e-', shown: '8000.5', message: NUMBER_MESSAGE },
    { label: '年终奖（奖金+股票合计/年）', seed: { yearlyBonus: 20000 }, text: '2e+', shown: '20000', message: NUMBER_MESSAGE },
    { label: '时薪（元/小时）', seed: { salaryType: 'hourly' as const, hourlySalary: 25.55 }, text: '--5', shown: '25.6', message: NUMBER_MESSAGE },
    { label: '法定节日加班倍率（默认3倍）', seed: {}, text: '1e', shown: '3', message: NUMBER_MESSAGE },
    { label: '加班时薪（元/小时）', seed: { overtimeType: 'hour' as const, overtimeHourly: 60 }, text: '--5', shown: '60', message: NUMBER_MESSAGE },
    { label: '每月发薪日', seed: { payDay: 20 }, text: '1e', shown: '20', message: '发薪日须为1到31日' },
  ];
  for (const c of cases) {
    test(`${c.label} "${c.text}"`, async ({ page }) => {
      const dialogs = recordDialogs(page);
      await seedStorage(page, { salary_params: defaultSettings(c.seed as Partial<SalaryParams>) });
      await gotoSettings(page);
      const stored = (await readStorage(page)).salary_params;
      const input = field(page, c.label);
      await typeAndLeave(input, c.text);
      await expect.poll(() => dialogs.seen).toEqual([`alert: ${c.message}`]);
      await expect(input).toHaveValue(c.shown);
      expect(await badInput(input)).toBe(false);
      expect((await readStorage(page)).salary_params).toBe(stored);
    });
  }

  test('the same text twice is refused twice, and an emptied field still stores 0', async ({ page }) => {
    const dialogs = recordDialogs(page);
    await seedStorage(page, { salary_params: defaultSettings({ monthlySalary: 8000 }) });
    await gotoSettings(page);
    const input = field(page, '税后月薪（到手工资）');
    await typeAndLeave(input, '1e');
    await typeAndLeave(input, '1e');
    await expect.poll(() => dialogs.seen).toEqual([`alert: ${NUMBER_MESSAGE}`, `alert: ${NUMBER_MESSAGE}`]);
    await expect(input).toHaveValue('8000');
    expect((await readStored<SalaryParams>(page, 'salary_params'))?.monthlySalary).toBe(8000);

    await input.fill('');
    await input.press('Tab');
    await expect.poll(async () => (await readStored<SalaryParams>(page, 'salary_params'))?.monthlySalary).toBe(0);
    await expect(input).toHaveValue('0');
    expect(dialogs.seen).toHaveLength(2);
  });
});
