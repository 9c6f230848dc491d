// plk_simd.wasm (the module with 128-bit SIMD, web/build.sh) against plk.wasm:
// the same samples, bit for bit, on the example song, the dense benchmark
// songs and random songs with mutes, so that a browser gets the same sound
// from whichever of the two it loads.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { PlkModule } from '../plk_module.js';
import * as S from './support.js';

const SIMD_MODULE_PATH = path.join(S.WEB_DIR, 'dist', 'plk_simd.wasm');
const scalar = S.newInstance();
const simd = PlkModule.fromModuleSync(new WebAssembly.Module(fs.readFileSync(SIMD_MODULE_PATH)));
const rng = S.randomSource(S.testSeed);
const CHANNEL_OF = { A: 0, B: 1, Bass: 2, Drums: 3 };

// The first `count` samples of a song from one module, some channels muted.
function samplesOf(plk, bytes, count, mutes) {
  const { player, message } = plk.open(bytes);
  assert.ok(player, message);
  for (const name of mutes) player.setMute(CHANNEL_OF[name], true);
  const samples = Int16Array.from(player.render(count));
  player.release();
  return samples;
}

function assertSameInBoth(bytes, count, mutes, what) {
  const ours = samplesOf(simd, bytes, count, mutes);
  const theirs = samplesOf(scalar, bytes, count, mutes);
  assert.equal(ours.length, count, `${what}: ${ours.length} samples rendered`);
  const at = ours.findIndex((sample, i) => sample !== theirs[i]);
  assert.equal(at, -1, `${what}: sample ${at}: SIMD module ${ours[at]}, scalar module ${theirs[at]}`);
}

describe('the SIMD module gives the scalar module\'s samples', () => {
  const songs = [
    { name: 'the example song', bytes: () => fs.readFileSync(S.DEMO_SONG), mutes: [] },
    ...['dense_song.txt', 'dense_song_2.txt', 'dense_song_3.txt'].map((text) => ({
      name: text,
      bytes: () => S.pack(fs.readFileSync(path.join(S.ROOT, 'bench', text), 'utf8')).bytes,
      mutes: [],
    })),
    { name: 'dense_song_3.txt, Drums muted', bytes: () => S.pack(fs.readFileSync(path.join(S.ROOT, 'bench', 'dense_song_3.txt'), 'utf8')).bytes, mutes: ['Drums'] },
  ];
  for (const song of songs) {
    test(song.name, () => assertSameInBoth(song.bytes(), 800000, song.mutes, song.name));
  }

  const shapes = [
    { name: 'speed 1', speedAtStart: 1, mutes: [] },
    { name: 'speed 15', speedAtStart: 15, mutes: ['Drums'] },
    { name: 'speed changes and breaks', speedAtStart: 4, speedChanges: 3, breaks: 2, mutes: ['B'] },
    { name: 'the clock stops on row 40', speedAtStart: 2, stopClockAtRow40: true, mutes: ['A', 'Bass'] },
  ];
  for (const shape of shapes) {
    test(`random songs, ${shape.name} (seed ${S.testSeed})`, () => {
      for (let i = 0; i < 2; i++) assertSameInBoth(S.randomSong(rng, shape).bytes, 400000, shape.mutes, `song ${i}`);
    });
  }
});
