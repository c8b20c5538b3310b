import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { JOB_TYPES, type Gender } from '../../src/engine/settings';
import type { DayState } from '../../src/engine/progress';
import { getWorkerState } from '../../src/engine/worker';
import { settingsOf } from './settings-of';

const PUBLIC_DIR = fileURLToPath(new URL('../../public/', import.meta.url));
const GENDERS: Gender[] = ['男', '女'];

/** Wednesday 2026-03-04, an ordinary working day, at the given time. */
function wed(h: number, m = 0): Date {
  return new Date(2026, 2, 4, h, m);
}

/** One moment of the default office day for each of the ten worker states. */
const MOMENTS: [string, Date, DayState, boolean][] = [
  ['01', wed(8), 'before', false],
  ['02', wed(10), 'working', false],
  ['03', wed(10, 30), 'working', true],
  ['04', wed(12), 'lunch', false],
  ['05', wed(23), 'after', false],
  ['06', wed(13, 30), 'working', false],
  ['07', wed(14, 30), 'working', false],
  ['08', wed(17, 30), 'working', false],
  ['09', wed(17, 50), 'working', false],
  ['10', wed(18), 'after', false],
];

/** Every worker state, for every job and gender, with the state number each moment stands for. */
function allWorkers(): { expectedId: string; id: string; imgPath: string }[] {
  return JOB_TYPES.flatMap((job) =>
    GENDERS.flatMap((gender) => {
      const p = settingsOf({ jobType: job.key, gender });
      return MOMENTS.map(([expectedId, now, state, slacking]) => ({ expectedId, ...getWorkerState(p, now, state, slacking) }));
    }),
  );
}

interface WebpInfo {
  chunks: string[];
  width: number;
  height: number;
  alphaFlag: boolean;
  riffSizeMatches: boolean;
}

/** Reads the RIFF container of a WebP file and its extended-format (VP8X) header. */
function readWebp(bytes: Buffer): WebpInfo | null {
  if (bytes.length < 30) return null;
  if (bytes.toString('ascii', 0, 4) !== 'RIFF' || bytes.toString('ascii', 8, 12) !== 'WEBP') return null;
  const chunks: string[] = [];
  let offset = 12;
  while (offset + 8 <= bytes.length) {
    const fourcc = bytes.toString('ascii', offset, offset + 4);
    const size = bytes.readUInt32LE(offset + 4);
    chunks.push(fourcc);
    offset += 8 + size + (size % 2);
  }
  if (chunks[0] !== 'VP8X') return null;
  const flags = bytes[20];
  return {
    chunks,
    width: 1 + bytes.readUIntLE(24, 3),
    height: 1 + bytes.readUIntLE(27, 3),
    alphaFlag: (flags & 0x10) !== 0,
    riffSizeMatches: bytes.readUInt32LE(4) === bytes.length - 8 && offset === bytes.length,
  };
}

describe('worker pictures', () => {
  const workers = allWorkers();
  const paths = workers.map((worker) => worker.imgPath);

  it('has 120 distinct paths, one per job, gender and state', () => {
    expect(workers.map((worker) => worker.id)).toEqual(workers.map((worker) => worker.expectedId));
    expect(new Set(paths).size).toBe(120);
  });

  it('holds exactly those files and nothing else', () => {
    const root = join(PUBLIC_DIR, 'assets/workers');
    const onDisk = readdirSync(root, { withFileTypes: true }).flatMap((entry) =>
      entry.isDirectory() ? readdirSync(join(root, entry.name)).map((file) => `/assets/workers/${entry.name}/${file}`) : [`/assets/workers/${entry.name}`],
    );
    expect(onDisk.sort()).toEqual([...paths].sort());
  });

  it.each(paths)('%s is a 128 x 128 WebP with an alpha plane', (path) => {
    const bytes = readFileSync(join(PUBLIC_DIR, path.slice(1)));
    const info = readWebp(bytes);
    expect(info).not.toBeNull();
    expect(info).toMatchObject({ width: 128, height: 128, alphaFlag: true, riffSizeMatches: true });
    // lossy colour with a separate alpha plane
    expect(info?.chunks).toEqual(expect.arrayContaining(['ALPH', 'VP8 ']));
    expect(bytes.length).toBeGreaterThan(2000);
    expect(bytes.length).toBeLessThan(12000);
  });
});
