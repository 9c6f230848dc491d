// What the web tests share: where things are, the native plk to compare
// with, the module, and random songs made with the project's own packer.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { PlkModule } from '../plk_module.js';

export const WEB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const ROOT = path.resolve(WEB_DIR, '..');
export const MODULE_PATH = path.join(WEB_DIR, 'dist', 'plk.wasm');
export const DEMO_SONG = path.join(ROOT, 'examples', 'demo.plk');

// The native plk every comparison is made against (scripts/test.sh builds it).
export const PLK = process.env.PLK || path.join(ROOT, 'build', 'native', 'tools', 'plk', 'plk');
if (!fs.existsSync(PLK)) {
  throw new Error(`no native plk at ${PLK}: build it (cmake --preset native && cmake --build --preset native --target plk) or set PLK`);
}

export const compiledModule = new WebAssembly.Module(fs.readFileSync(MODULE_PATH));
export const newInstance = () => PlkModule.fromModuleSync(compiledModule);

export const tempDir = fs.mkdtempSync(path.join(os.tmpdir(), 'plk-web-test-'));
process.on('exit', () => fs.rmSync(tempDir, { recursive: true, force: true }));
let tempCount = 0;
export function tempPath(name) {
  tempCount += 1;
  return path.join(tempDir, `${tempCount}-${name}`);
}

// plk with its arguments: { status, stdout (Buffer), stderr (text) }. Extra
// environment for the run in `env`.
export function runPlk(args, env = {}) {
  const run = spawnSync(PLK, args, { env: { ...process.env, ...env }, maxBuffer: 1 << 30 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr.toString() };
}

// The native render every exact comparison is made against: plk with
// glibc's portable pow and sin.
//
// Why: on x86-64, glibc picks at run time versions of pow and sin built for
// FMA when the CPU has it, and they round differently from its portable
// versions in about 0.07 % of calls (2 million arguments measured). A
// difference in the last bit moves a sample only rarely (the mix must lie
// that close to an integer), but a song whose notes are held while their
// effects run on (tests/fixtures/held_notes_drift.txt) can drift apart. So
// native plk is itself not the same on every x86-64 machine. The module's
// libm (wasi-libc, from musl) has glibc's portable pow; its sin is another
// implementation, rounding differently in about 3 % of arguments, but a
// sin result is added to the pitch before it reaches pow, which mostly
// absorbs the difference: over 143 million samples of random songs the
// module gave exactly the portable native samples, and 10429 of them
// differed from the FMA ones, all in that one song.
export const PORTABLE_LIBM = { GLIBC_TUNABLES: 'glibc.cpu.hwcaps=-AVX2,-FMA' };
// plk as it runs by default on this machine.
export const DEFAULT_LIBM = {};

// The WAV `plk render` writes, as bytes.
export function nativeRender(songPath, options = [], env = PORTABLE_LIBM) {
  const run = runPlk(['render', songPath, '-', ...options], env);
  if (run.status !== 0) throw new Error(`plk render ${options.join(' ')} failed: ${run.stderr}`);
  return run.stdout;
}

export function samplesOfWav(wav) {
  const data = wav.subarray(44);
  return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
}

export function nativeInfo(songPath) {
  return JSON.parse(execFileSync(PLK, ['info', '--json', songPath]).toString());
}

export function nativeDumpJson(songPath) {
  return JSON.parse(execFileSync(PLK, ['dump', '--json', songPath]).toString());
}

// The song file `plk pack` makes of a pattern text; null with the reason when
// it refuses (a text that needs more than a song file holds).
export function pack(text) {
  const textPath = tempPath('pattern.txt');
  const songPath = tempPath('song.plk');
  fs.writeFileSync(textPath, text);
  const run = runPlk(['pack', textPath, '-o', songPath]);
  return run.status === 0 ? { path: songPath, bytes: fs.readFileSync(songPath) } : { path: null, reason: run.stderr };
}

// ---- random songs --------------------------------------------------------------

// A small seeded generator (mulberry32), so that a failing run can be repeated
// with PLK_TEST_SEED.
export function randomSource(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    below: (n) => Math.floor(next() * n),
    percent: () => Math.floor(next() * 100),
    pick: (items) => items[Math.floor(next() * items.length)],
  };
}

export const testSeed = Number(process.env.PLK_TEST_SEED || Math.floor(Math.random() * 2 ** 30));
console.log(`random songs from seed ${testSeed} (PLK_TEST_SEED repeats them)`);

const TABLE_KEYS = 'zsxdcvgbhnjmZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P';
const CHANNEL_EFFECTS = '01234AC';

// The text form's code fields: the character, or $HH for any other code.
function codeField(code) {
  const plain = code > 0x20 && code < 0x7f && !'.$|#'.includes(String.fromCharCode(code));
  return plain ? String.fromCharCode(code) : '$' + code.toString(16).toUpperCase().padStart(2, '0');
}
const hex = (v) => v.toString(16).toUpperCase().padStart(2, '0');

function randomStep(rng, density) {
  const step = { key: '.', instrument: '..', volume: '..', effect: '.', param: '..' };
  if (rng.percent() < 45 * density) step.key = codeField(rng.percent() < 70 ? TABLE_KEYS.charCodeAt(rng.below(TABLE_KEYS.length)) : 1 + rng.below(255));
  if (rng.percent() < 50 * density) step.instrument = hex(rng.percent() < 90 ? rng.below(8) : rng.below(256));
  if (rng.percent() < 50 * density) step.volume = hex(rng.below(256));
  if (rng.percent() < 75 * density) {
    const which = rng.percent();
    let effect = which < 85 ? CHANNEL_EFFECTS.charCodeAt(which % 7) : rng.below(256);
    if (effect === 0x44 || effect === 0x46) effect = 0x42; // "D" and "F" are placed on purpose below
    step.effect = codeField(effect);
    let param = rng.percent() < 20 ? 0 : rng.below(256);
    // Loud volume slides, to push volumes far above full scale.
    if (effect === 0x41 && rng.percent() < 60) param |= 0xc0;
    step.param = hex(param);
  }
  return step;
}

// A song shape: the start speed (0 leaves the default 7), further speed
// changes, "D" breaks, a stop of the clock (F with speed 0) on row 40.
export function randomPatternText(rng, shape, density = 1) {
  const cells = [];
  for (let c = 0; c < 4; c++) {
    cells.push([]);
    for (let r = 0; r < 64; r++) cells[c].push(randomStep(rng, density));
  }
  const anyCell = () => cells[rng.below(4)][1 + rng.below(63)];
  for (let i = 0; i < (shape.speedChanges || 0); i++) {
    const step = anyCell();
    step.effect = 'F';
    step.param = hex((1 + rng.below(15)) | 0x70); // the high nibble is ignored
  }
  for (let i = 0; i < (shape.breaks || 0); i++) {
    const step = anyCell();
    step.effect = 'D';
    step.param = hex(rng.below(256));
  }
  if (shape.speedAtStart !== undefined) {
    cells[0][0].effect = 'F';
    cells[0][0].param = hex(shape.speedAtStart);
    // A higher channel's "F" on the same row would win.
    for (let c = 1; c < 4; c++) if (cells[c][0].effect === 'F') cells[c][0].effect = '.';
  }
  if (shape.stopClockAtRow40) {
    cells[1][40].effect = 'F';
    cells[1][40].param = '30';
  }
  const lines = [];
  for (let r = 0; r < 64; r++) {
    const row = cells.map((channel) => {
      const s = channel[r];
      return [s.key, s.instrument, s.volume, s.effect, s.param].join(' ');
    });
    lines.push(`${String(r).padStart(2, '0')} | ${row.join(' | ')}`);
  }
  return lines.join('\n') + '\n';
}

// A packed random song of a shape; sparser when the packer says it is too
// much for a song file.
export function randomSong(rng, shape) {
  for (let density = 1; density > 0.2; density -= 0.15) {
    const packed = pack(randomPatternText(rng, shape, density));
    if (packed.path) return packed;
  }
  throw new Error('no random song would pack');
}
