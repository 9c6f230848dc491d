// The web player's render cost: CPU time of the AudioWorklet processor
// (web/plk_worklet.js with plk.wasm, driven a 128-sample quantum at a time
// as the audio thread drives it) per second of audio, on the example song,
// the dense benchmark song and random dense songs. Also the module alone
// (plk_render in 16384-sample blocks), for the worklet's own share. Each
// for plk.wasm and for plk_simd.wasm (128-bit SIMD, the page's choice where
// the browser has it), alternating, with the scalar module's cost over the
// SIMD module's (in brackets the lowest and highest of the runs' own).
//
// usage: node bench/web_worklet_cost.mjs [SECONDS_OF_AUDIO]   (default 1200: each
// run takes well under a second, and shorter ones are noisy)
// Needs web/dist/plk.wasm and plk_simd.wasm (web/build.sh) and a native plk (PLK, default
// build/native/tools/plk/plk) to pack the songs.
import fs from 'node:fs';
import path from 'node:path';

import { PlkModule } from '../web/plk_module.js';
import * as S from '../web/tests/support.js';
import { WorkletHost } from '../web/tests/worklet_host.js';
import { ToWorklet } from '../web/protocol.js';

if (process.argv[2] === '--help' || process.argv[2] === '-h') {
  // The comment block at the top of this file.
  const text = fs.readFileSync(new URL(import.meta.url), 'utf8');
  console.log(text.split('\n').filter((line) => line.startsWith('//')).map((line) => line.replace(/^\/\/ ?/, '')).join('\n'));
  process.exit(0);
}
const seconds = Number(process.argv[2] || 1200);
if (!(seconds > 0)) {
  console.error('usage: node bench/web_worklet_cost.mjs [SECONDS_OF_AUDIO] (see --help)');
  process.exit(2);
}
const QUANTUM = 128;
const quanta = Math.ceil((seconds * 44100) / QUANTUM);

function cpuMs() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const MODULES = [
  { name: 'plk.wasm', module: S.compiledModule },
  { name: 'plk_simd.wasm', module: new WebAssembly.Module(fs.readFileSync(path.join(S.WEB_DIR, 'dist', 'plk_simd.wasm'))) },
];

function workletCost(bytes, module) {
  const host = new WorkletHost({ module });
  host.send({ type: ToWorklet.LOAD, bytes: new Uint8Array(bytes).buffer });
  host.send({ type: ToWorklet.PLAY });
  host.runDiscarding(1000); // warm up the compiled code
  const start = cpuMs();
  host.runDiscarding(quanta);
  return (cpuMs() - start) / seconds;
}

function moduleCost(bytes, module) {
  const player = PlkModule.fromModuleSync(module).open(bytes).player;
  player.render(44100);
  const start = cpuMs();
  for (let left = seconds * 44100; left > 0; left -= 16384) player.renderView(Math.min(left, 16384));
  const cost = (cpuMs() - start) / seconds;
  player.release();
  return cost;
}

const rng = S.randomSource(20261223);
const songText = (name) => fs.readFileSync(path.join(S.ROOT, 'bench', name), 'utf8');
const songs = [
  { name: 'examples/demo.plk', bytes: fs.readFileSync(S.DEMO_SONG) },
  ...['dense_song.txt', 'dense_song_2.txt', 'dense_song_3.txt'].map((name) => ({ name: `bench/${name}`, bytes: S.pack(songText(name)).bytes })),
  { name: 'random dense song, speed 1', bytes: S.randomSong(rng, { speedAtStart: 1 }).bytes },
  { name: 'random dense song, speed 6', bytes: S.randomSong(rng, { speedAtStart: 6 }).bytes },
];

const RUNS = 5;
console.log(`CPU milliseconds per second of audio, median of ${RUNS} alternating runs of ${seconds} s each (Node ${process.version})`);
for (const song of songs) {
  const costs = MODULES.map(() => ({ worklet: [], module: [] }));
  for (let run = 0; run < RUNS; run++) {
    MODULES.forEach(({ module }, m) => {
      costs[m].worklet.push(workletCost(song.bytes, module));
      costs[m].module.push(moduleCost(song.bytes, module));
    });
  }
  console.log(song.name);
  MODULES.forEach(({ name }, m) => {
    const worklet = median(costs[m].worklet);
    const module = median(costs[m].module);
    console.log(`  ${name.padEnd(14)} worklet ${worklet.toFixed(3)} ms/s (${(1000 / worklet).toFixed(0)}x real time)   module alone ${module.toFixed(3)} ms/s`);
  });
  // The median ratio, and the lowest and highest of the runs' own ratios
  // (each run measures both modules, one after the other).
  const ratio = (key) => {
    const runs = costs[0][key].map((scalar, run) => scalar / costs[1][key][run]);
    const spread = `[${Math.min(...runs).toFixed(2)}, ${Math.max(...runs).toFixed(2)}]`;
    return `${(median(costs[0][key]) / median(costs[1][key])).toFixed(2)}x ${spread}`;
  };
  console.log(`  scalar over SIMD: worklet ${ratio('worklet')}, module alone ${ratio('module')}`);
}
