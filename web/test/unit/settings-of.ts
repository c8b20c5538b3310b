// The engine's settings for a test: the defaults with the given fields over them, converted as
// the screens receive them. The fields are taken as given, damaged ones included (a text in a
// number field, a time such as "8:5", a missing field as undefined), so that a test shows what
// the engine computes from what the converter reads in them.
import { createDefaultParams, type SalaryParams, type Settings } from '../../src/engine';
import { toSettings } from '../../src/store/validate';

export function settingsOf(fields: Partial<SalaryParams> = {}): Settings {
  return toSettings({ ...createDefaultParams(), ...fields });
}

/** The settings converted from a value that is no settings record at all (none, null, a list). */
export function settingsFromNothing(value: unknown = undefined): Settings {
  return toSettings(value as SalaryParams);
}
