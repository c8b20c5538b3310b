// The settings save with 10,000 extra-income records (0.8 MB of JSON) into an in-memory store:
// the save as it runs, and its parts: the one write of the settings text, and the copy given
// back, as a walk over the values and as the JSON text round trip it replaces.
import { bench, describe } from 'vitest';
import { createDefaultParams } from '../../src/engine/settings';
import { jsonCopy } from '../../src/store/json-copy';
import { createStorageService } from '../../src/store/storage';
import { createMemoryStore } from '../unit/memory-store';

const record = {
  ...createDefaultParams(),
  monthlySalary: 9000,
  extraIncome: Array.from({ length: 10_000 }, (_, i) => ({
    id: String(1_700_000_000_000 + i),
    amount: 50 + (i % 997),
    note: `提成 ${i} ${'备注'.repeat(i % 7)}`,
    date: new Date(2016, 3, 1 + Math.floor((i * 3650) / 10_000), 12).toISOString().slice(0, 10),
  })),
};
const service = createStorageService(createMemoryStore());

describe('saveParams with 10,000 extra-income records', () => {
  bench('saveParams', () => {
    service.saveParams(record);
  });

  bench('the settings text (JSON.stringify), written once per save', () => {
    JSON.stringify(record);
  });

  bench('copy given back: jsonCopy', () => {
    jsonCopy(record);
  });

  bench('copy given back: JSON text round trip', () => {
    JSON.parse(JSON.stringify(record));
  });
});
