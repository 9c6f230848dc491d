// The web module's render cost in Debian's chromium: plk.wasm against
// plk_simd.wasm (128-bit SIMD, the page's choice where the browser has it),
// each rendering the same songs in 16384-sample blocks, as
// bench/web_worklet_cost.mjs measures them under Node. The page is web/
// from a local static server, as a visitor loads it; the renders run on the
// page's main thread, timed with performance.now(): a browser tells a page
// no CPU time, so run it pinned to otherwise idle cores, where the wall
// time of one busy thread is its CPU time. Alternating runs, medians, and
// the scalar module's cost over the SIMD module's. Also checks that both
// modules start and end their blocks on the same samples (the full
// comparison is web/tests/simd_module.test.js's).
//
// usage: node bench/web_browser_cost.mjs [SECONDS_OF_AUDIO]   (default 60)
// Needs web/dist/plk.wasm and plk_simd.wasm (web/build.sh), the web
// packages (scripts/install-web-packages.sh), a native plk (PLK, default
// build/native/tools/plk/plk) to pack the songs, and chromium (CHROMIUM,
// default /usr/bin/chromium). Example, on two idle cores:
//   taskset -c 2,3 node bench/web_browser_cost.mjs 60
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import * as S from '../web/tests/support.js';
import { startServer } from '../web/tests/page_support.js';

if (process.argv[2] === '--help' || process.argv[2] === '-h') {
  // The comment block at the top of this file.
  const text = fs.readFileSync(new URL(import.meta.url), 'utf8');
  console.log(text.split('\n').filter((line) => line.startsWith('//')).map((line) => line.replace(/^\/\/ ?/, '')).join('\n'));
  process.exit(0);
}
const seconds = Number(process.argv[2] || 60);
if (!(seconds > 0)) {
  console.error('usage: node bench/web_browser_cost.mjs [SECONDS_OF_AUDIO] (see --help)');
  process.exit(2);
}
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const RUNS = 7;

// playwright-core is one of the web player's packages (web/node_modules).
const requireFromWeb = createRequire(path.join(S.WEB_DIR, 'package.json'));
const { chromium } = requireFromWeb('playwright-core');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Runs in the page: milliseconds per second of audio of each module on one
// song, alternating, and whether their bytes agree.
async function costsInPage({ bytes, seconds, runs }) {
  const { PlkModule } = await import('/plk_module.js');
  const modules = await Promise.all(['dist/plk.wasm', 'dist/plk_simd.wasm'].map(async (file) => {
    const response = await fetch(file);
    return PlkModule.fromModule(await WebAssembly.compile(await response.arrayBuffer()));
  }));
  const song = new Uint8Array(bytes);
  const render = (plk) => {
    const player = plk.open(song).player;
    player.render(44100); // warm up the compiled code
    let sum = 0;
    const start = performance.now();
    for (let left = seconds * 44100; left > 0; left -= 16384) {
      const view = player.renderView(Math.min(left, 16384));
      sum = (sum * 31 + view[view.length - 1] + view[0]) | 0;
    }
    const ms = (performance.now() - start) / seconds;
    player.release();
    return { ms, sum };
  };
  const costs = modules.map(() => []);
  const sums = modules.map(() => new Set());
  for (let run = 0; run < runs; run++) {
    modules.forEach((plk, m) => {
      const { ms, sum } = render(plk);
      costs[m].push(ms);
      sums[m].add(sum);
    });
  }
  const same = sums[0].size === 1 && sums[1].size === 1 && [...sums[0]][0] === [...sums[1]][0];
  return { costs, same };
}

const rng = S.randomSource(20261223);
const songText = (name) => fs.readFileSync(path.join(S.ROOT, 'bench', name), 'utf8');
const songs = [
  { name: 'examples/demo.plk', bytes: fs.readFileSync(S.DEMO_SONG) },
  ...['dense_song.txt', 'dense_song_2.txt', 'dense_song_3.txt'].map((name) => ({ name: `bench/${name}`, bytes: S.pack(songText(name)).bytes })),
  { name: 'random dense song, speed 1', bytes: S.randomSong(rng, { speedAtStart: 1 }).bytes },
];

const server = await startServer();
const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
// Chromium's sandbox cannot start as root (CI containers); nowhere else is it turned off.
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
let failed = false;
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  console.log(`wall milliseconds per second of audio, median of ${RUNS} alternating runs of ${seconds} s each (${browser.version()})`);
  for (const song of songs) {
    const { costs, same } = await page.evaluate(costsInPage, { bytes: [...song.bytes], seconds, runs: RUNS });
    const [scalar, simd] = costs.map(median);
    console.log(song.name);
    console.log(`  plk.wasm       ${scalar.toFixed(3)} ms/s  [${Math.min(...costs[0]).toFixed(3)}, ${Math.max(...costs[0]).toFixed(3)}]`);
    console.log(`  plk_simd.wasm  ${simd.toFixed(3)} ms/s  [${Math.min(...costs[1]).toFixed(3)}, ${Math.max(...costs[1]).toFixed(3)}]`);
    console.log(`  scalar over SIMD: ${(scalar / simd).toFixed(2)}x${same ? '' : '   THE MODULES GAVE DIFFERENT SAMPLES'}`);
    if (!same) failed = true;
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failed ? 1 : 0);
