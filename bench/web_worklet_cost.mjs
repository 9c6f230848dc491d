// The web player's render cost: CPU time of the AudioWorklet processor
// (web/plk_worklet.js with plk.wasm, driven a 128-sample quantum at a time
// as the audio thread drives it) per second of audio, on the example song,
// the dense benchmark song and random dense songs. Also the module alone
// (plk_render in 16384-sample blocks), for the worklet's own share.
//
// usage: node bench/web_worklet_cost.mjs [SECONDS_OF_AUDIO]   (default 120)
// Needs web/dist/plk.wasm (web/build.sh) and a native plk (PLK, default
// build/native/tools/plk/plk) to pack the songs.
import fs from 'node:fs';
import path from 'node:path';

import * as S from '../web/tests/support.js';
import { WorkletHost } from '../web/tests/worklet_host.js';

const seconds = Number(process.argv[2] || 120);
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

function workletCost(bytes) {
  const host = new WorkletHost();
  host.send({ type: 'load', bytes: new Uint8Array(bytes).buffer });
  host.send({ type: 'play' });
  host.run(1000); // warm up the compiled code
  const start = cpuMs();
  host.run(quanta);
  return (cpuMs() - start) / seconds;
}

function moduleCost(bytes) {
  const player = S.newInstance().open(bytes).player;
  player.render(44100);
  const start = cpuMs();
  for (let left = seconds * 44100; left > 0; left -= 16384) player.renderView(Math.min(left, 16384));
  const cost = (cpuMs() - start) / seconds;
  player.release();
  return cost;
}

const rng = S.randomSource(20261223);
const songs = [
  { name: 'examples/demo.plk', bytes: fs.readFileSync(S.DEMO_SONG) },
  { name: 'bench/dense_song.txt', bytes: S.pack(fs.readFileSync(path.join(S.ROOT, 'bench', 'dense_song.txt'), 'utf8')).bytes },
  { name: 'random dense song, speed 1', bytes: S.randomSong(rng, { speedAtStart: 1 }).bytes },
  { name: 'random dense song, speed 6', bytes: S.randomSong(rng, { speedAtStart: 6 }).bytes },
];

console.log(`CPU milliseconds per second of audio, median of 3 runs of ${seconds} s each (Node ${process.version})`);
for (const song of songs) {
  const worklet = median([0, 1, 2].map(() => workletCost(song.bytes)));
  const module = median([0, 1, 2].map(() => moduleCost(song.bytes)));
  console.log(`${song.name.padEnd(30)} worklet ${worklet.toFixed(3)} ms/s (${(1000 / worklet).toFixed(0)}x real time)   module alone ${module.toFixed(3)} ms/s`);
}
