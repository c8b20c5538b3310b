// Reading the settings screen's fields and writing its formula texts.
import {
  TIME_FIELDS,
  formatFixed,
  formatPlain,
  getDailyWorkMinutes,
  getHourlyRate,
  getLunchMinutes,
  getMinuteRate,
  getScheduleName,
  getWorkDaysPerMonth,
  type SalaryParams,
  type Settings,
} from '../../engine';

/**
 * A field's text read as a decimal number from its start (sign, digits, point, exponent);
 * 0 when no number can be read.
 */
export function readDecimal(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isNaN(value) ? 0 : value;
}

/** The pay day's text read as a whole decimal number from its start; 1 when that gives no number or 0. */
export function readPayDay(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) || value === 0 ? 1 : value;
}

export interface FormulaTexts {
  /** The one line of the rate box. */
  rateLine: string;
  /** The two lines of the hours box. */
  hoursLines: [string, string];
  /** What the hourly-pay field shows. */
  hourlyText: string;
}

/** The formula box texts and the hourly-pay field's text for the settings. */
export function formulaTexts(settings: Settings): FormulaTexts {
  const rate = getHourlyRate(settings);
  const minuteRate = getMinuteRate(settings);
  const dailyHours = getDailyWorkMinutes(settings) / 60;
  const dayPay = dailyHours * rate;
  const lunchMinutes = Math.round(getLunchMinutes(settings));

  const rateLine =
    settings.salaryType === 'hourly'
      ? '时薪制·时薪 ¥' + formatFixed(rate, 2) + '/h · 每分钟 ¥' + formatFixed(minuteRate, 4) + ' · 日薪 ¥' + formatFixed(dayPay, 2)
      : '时薪=月均收入÷(月均计薪天数×日有效工时)；' +
        getScheduleName(settings.scheduleType) +
        '·月均计薪 ' +
        String(getWorkDaysPerMonth(settings.scheduleType)) +
        ' 天·时薪 ¥' +
        formatFixed(rate, 3) +
        '/h·每分钟 ¥' +
        formatFixed(minuteRate, 4);

  const lunchLine =
    lunchMinutes > 0
      ? '有效工作时长=下班时间-上班时间-午休(' + String(lunchMinutes) + '分钟)'
      : '有效工作时长=下班时间-上班时间（无午休）';
  const dailyLine = '每日有效 ' + formatFixed(dailyHours, 2) + ' 小时 · 日薪 ¥' + formatFixed(dayPay, 2);

  return { rateLine, hoursLines: [lunchLine, dailyLine], hourlyText: hourlyFieldText(settings.hourlySalary) };
}

/** The hourly pay with one decimal, 0 when there is none. */
function hourlyFieldText(hourlySalary: unknown): string {
  return formatFixed(typeof hourlySalary === 'number' ? hourlySalary : 0, 1);
}

const DECIMAL_FIELDS = [
  'monthlySalary',
  'monthlyFund',
  'yearlyBonus',
  'hourlySalary',
  'weekdayOvertimeRate',
  'weekendOvertimeRate',
  'holidayOvertimeRate',
  'overtimeHourly',
] as const;

/** The settings that the form edits in a decimal field. */
export type DecimalField = (typeof DECIMAL_FIELDS)[number];
/** The settings that the form edits in a time field. */
export type TimeField = (typeof TIME_FIELDS)[number];
/** The settings that the form edits in a number, time or date field. */
export type TextField = DecimalField | TimeField | 'payDay' | 'joinDate';

const TEXT_FIELDS: readonly TextField[] = [...DECIMAL_FIELDS, ...TIME_FIELDS, 'payDay', 'joinDate'];

/**
 * What the form's fields show for a settings record: each field's stored number or text, the
 * hourly pay with one decimal, "" for a value that is neither; the lunch switch is on only for true.
 */
export function fieldTexts(settings: SalaryParams): Record<TextField, string> & { hasLunch: boolean } {
  const texts = { hasLunch: settings.hasLunch === true } as Record<TextField, string> & { hasLunch: boolean };
  for (const field of TEXT_FIELDS) {
    const value: unknown = settings[field];
    texts[field] = typeof value === 'number' ? formatPlain(value) : typeof value === 'string' ? value : '';
  }
  texts.hourlySalary = hourlyFieldText(settings.hourlySalary);
  return texts;
}
