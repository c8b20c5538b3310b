#!/usr/bin/env node
// Draws the 120 worker pictures (six jobs x ten states x two genders) as SVG and turns each
// into a 128 x 128 WebP with an alpha channel, using rsvg-convert (librsvg2-bin) and cwebp (webp).
//
//   node tools/workers/generate.mjs            writes web/public/assets/workers/<job>/<NN>-<gender>-<name>.webp
//   node tools/workers/generate.mjs --sheet F  also writes a contact sheet of all pictures to the PNG F
//   node tools/workers/generate.mjs --svg DIR  also keeps the SVG sources in DIR

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { renderWorker } from './art.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const outRoot = join(root, 'web/public/assets/workers');

export const JOBS = ['office', 'catering', 'construction', 'delivery', 'sales', 'transport'];
export const GENDERS = ['男', '女'];
export const STATES = [
  { id: '01', name: '精神满满', pose: 'energetic' },
  { id: '02', name: '努力工作', pose: 'hard' },
  { id: '03', name: '摸鱼', pose: 'fish' },
  { id: '04', name: '吃饭', pose: 'eat' },
  { id: '05', name: '休息', pose: 'asleep' },
  { id: '06', name: '困', pose: 'sleepy' },
  { id: '07', name: '工作中', pose: 'working' },
  { id: '08', name: '等下班', pose: 'waiting' },
  { id: '09', name: '满身疲惫', pose: 'tired' },
  { id: '10', name: '下班了开心', pose: 'happy' },
];

function parseArgs(argv) {
  const args = { sheet: null, svg: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--sheet') args.sheet = resolve(argv[++i]);
    else if (argv[i] === '--svg') args.svg = resolve(argv[++i]);
    else throw new Error(`unknown argument: ${argv[i]}`);
  }
  return args;
}

function run(cmd, args) {
  execFileSync(cmd, args, { stdio: ['ignore', 'ignore', 'inherit'] });
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const work = mkdtempSync(join(tmpdir(), 'workers-'));
  const sizes = [];
  const sheetCells = [];
  try {
    for (const job of JOBS) {
      mkdirSync(join(outRoot, job), { recursive: true });
      for (const state of STATES) {
        for (const gender of GENDERS) {
          const svg = renderWorker({ job, pose: state.pose, female: gender === '女' });
          const base = `${state.id}-${gender}-${state.name}`;
          const svgFile = join(work, `${job}-${state.id}-${gender === '女' ? 'f' : 'm'}.svg`);
          const pngFile = svgFile.replace(/\.svg$/, '.png');
          const webpFile = join(outRoot, job, `${base}.webp`);
          writeFileSync(svgFile, svg);
          if (args.svg) {
            mkdirSync(join(args.svg, job), { recursive: true });
            writeFileSync(join(args.svg, job, `${base}.svg`), svg);
          }
          run('rsvg-convert', ['-w', '128', '-h', '128', '-f', 'png', '-o', pngFile, svgFile]);
          run('cwebp', ['-quiet', '-q', '90', '-alpha_q', '100', '-m', '6', '-sharp_yuv', pngFile, '-o', webpFile]);
          sizes.push(statSync(webpFile).size);
          sheetCells.push({ job, state, gender, webpFile });
        }
      }
    }
    if (args.sheet) writeSheet(args.sheet, sheetCells, work);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  const min = Math.min(...sizes);
  const max = Math.max(...sizes);
  console.log(`workers: ${sizes.length} pictures written to ${outRoot} (${min} to ${max} bytes)`);
}

// One row per job and gender, one column per state, on a light checkerboard so that the
// transparent background shows.
function writeSheet(file, cells, work) {
  const cell = 136;
  const cols = STATES.length;
  const rows = JOBS.length * GENDERS.length;
  const w = cols * cell + 70;
  const h = rows * cell + 30;
  let body = '';
  cells.forEach((c, i) => {
    const row = JOBS.indexOf(c.job) * 2 + GENDERS.indexOf(c.gender);
    const col = STATES.indexOf(c.state);
    const x = 70 + col * cell + 4;
    const y = 30 + row * cell + 4;
    // Decode the written WebP, so that the sheet shows exactly what ships.
    const png = `cell-${i}.png`;
    run('dwebp', ['-quiet', c.webpFile, '-o', join(work, png)]);
    body += `<rect x="${x}" y="${y}" width="128" height="128" fill="url(#chk)"/><image x="${x}" y="${y}" width="128" height="128" href="${png}"/>`;
    if (col === 0) {
      body += `<text x="4" y="${y + 64}" font-size="11" font-family="Noto Sans CJK SC">${c.job}</text>`;
      body += `<text x="4" y="${y + 80}" font-size="11" font-family="Noto Sans CJK SC">${c.gender}</text>`;
    }
    if (row === 0) {
      body += `<text x="${x + 4}" y="20" font-size="12" font-family="Noto Sans CJK SC">${c.state.id} ${c.state.name}</text>`;
    }
  });
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">` +
    `<defs><pattern id="chk" width="16" height="16" patternUnits="userSpaceOnUse">` +
    `<rect width="16" height="16" fill="#f2f2f2"/><rect width="8" height="8" fill="#e2e2e2"/><rect x="8" y="8" width="8" height="8" fill="#e2e2e2"/></pattern></defs>` +
    `<rect width="${w}" height="${h}" fill="#ffffff"/>${body}</svg>`;
  const sheetSvg = join(work, 'sheet.svg');
  writeFileSync(sheetSvg, svg);
  run('rsvg-convert', ['-f', 'png', '-o', file, sheetSvg]);
  console.log(`workers: contact sheet written to ${file}`);
}

main();
