// The settings' field rules are one table keyed by the record. The fixtures below are compiled by
// the type check (`tsc -p web/tsconfig.json`): each `@ts-expect-error` fails the check when the
// line after it compiles, so a table missing a field, a table with a field the record lacks, and a
// rule of the wrong type for its field must each stay a compile error.
import { describe, expect, it } from 'vitest';
import { DEFAULT_PARAMS, type SalaryParams } from '../../../src/engine';
import { FIELD_RULES, sanitizeParams, toSettings, validateParams, type FieldRules } from '../../../src/store/validate';

const { gender: _gender, ...withoutGender } = FIELD_RULES;
// @ts-expect-error a field of the record without a rule
const missingRule: FieldRules = withoutGender;

const extraRule: FieldRules = {
  ...FIELD_RULES,
  // @ts-expect-error a rule for a field the record does not have
  nickname: FIELD_RULES.joinDate,
};

const wrongRule: FieldRules = {
  ...FIELD_RULES,
  // @ts-expect-error a number's rule for a choice field
  salaryType: FIELD_RULES.monthlySalary,
};

// Typed by the record too: a new field of the record needs its line here as well.
const DAMAGED_FIELD_MESSAGES: Record<keyof Required<SalaryParams>, string> = {
  salaryType: '计薪方式、排班或形象选项无效',
  monthlySalary: '工资、工时和倍率须为有效的非负数字',
  monthlyFund: '工资、工时和倍率须为有效的非负数字',
  yearlyBonus: '工资、工时和倍率须为有效的非负数字',
  hourlySalary: '工资、工时和倍率须为有效的非负数字',
  monthWorkedHours: '工资、工时和倍率须为有效的非负数字',
  hasLunch: '开关状态无效',
  workStart: '请输入有效的工作与午休时间',
  workEnd: '请输入有效的工作与午休时间',
  lunchStart: '请输入有效的工作与午休时间',
  lunchEnd: '请输入有效的工作与午休时间',
  overtimeType: '计薪方式、排班或形象选项无效',
  weekdayOvertimeRate: '工资、工时和倍率须为有效的非负数字',
  weekendOvertimeRate: '工资、工时和倍率须为有效的非负数字',
  holidayOvertimeRate: '工资、工时和倍率须为有效的非负数字',
  overtimeHourly: '工资、工时和倍率须为有效的非负数字',
  scheduleType: '计薪方式、排班或形象选项无效',
  payDay: '发薪日须为1到31日',
  joinDate: '入职日期无效',
  isOvertime: '开关状态无效',
  overtimeHours: '工资、工时和倍率须为有效的非负数字',
  isLeave: '开关状态无效',
  extraIncome: '外快记录格式无效',
  jobType: '计薪方式、排班或形象选项无效',
  gender: '计薪方式、排班或形象选项无效',
  restDates: '休息日期无效或数量超过上限',
};

describe('the table of field rules', () => {
  it('is keyed by exactly the fields of the record: the defaults in their order, then the rest days', () => {
    expect(Object.keys(FIELD_RULES)).toEqual([...Object.keys(DEFAULT_PARAMS), 'restDates']);
  });

  // An object is a value no field may hold: each field is refused alone with its own rule's
  // message, the repair gives the field its default back, and the engine reads it as it reads
  // a field that is missing.
  it.each(Object.entries(DAMAGED_FIELD_MESSAGES))('refuses a damaged %s with its message and repairs it', (field, message) => {
    const damaged = { ...structuredClone(DEFAULT_PARAMS), [field]: { damaged: true } };
    expect(validateParams(damaged)).toBe(message);

    const repaired = sanitizeParams(damaged, DEFAULT_PARAMS);
    expect(repaired).toStrictEqual(DEFAULT_PARAMS);
    expect(validateParams(repaired)).toBeNull();

    const withoutField: Record<string, unknown> = structuredClone(DEFAULT_PARAMS);
    delete withoutField[field];
    expect(toSettings(damaged as unknown as SalaryParams)).toStrictEqual(toSettings(withoutField as unknown as SalaryParams));
  });
});
