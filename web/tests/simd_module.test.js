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

// Songs where the conversion to 16 bits is at its edges: sines at full
// volume pass within the fast sine's margin of an integer now and then, so
// spans go through the exact recomputation; volumes slid far up make mixes
// beyond the 16-bit range, which keep their low 16 bits. Both modules give
// native plk's samples.
describe('at the edges of the 16-bit conversion, both modules give the native samples', () => {
  const rows = (first, every, cells) => {
    const lines = [`00 | ${first}`];
    for (let row = every; row < 64; row += every) lines.push(`${String(row).padStart(2, '0')} | ${cells}`);
    return lines.join('\n') + '\n';
  };
  const cases = [
    {
      name: 'sines at full volume crossing integers',
      text: rows('Z   05 FF .   00 | P   05 FF 0   37 | z   00 FF 4   F8 | Z   .. .. .   ..', 4,
        '.   .. .. .   .. | .   .. .. .   .. | .   .. .. .   .. | Z   .. .. .   ..'),
    },
    {
      name: 'volumes slid past the 16-bit range',
      text: rows('Q   00 FF A   F0 | Q   03 FF A   F0 | Q   05 FF A   F0 | Z   .. .. .   ..', 1,
        '.   .. .. A   F0 | .   .. .. A   F0 | .   .. .. A   F0 | .   .. .. .   ..'),
    },
  ];
  for (const { name, text } of cases) {
    test(name, () => {
      const song = S.pack(text);
      assert.ok(song.path, song.reason);
      const native = S.samplesOfWav(S.nativeRender(song.path, ['--samples', '600000']));
      for (const [which, plk] of [['SIMD', simd], ['scalar', scalar]]) {
        const ours = samplesOf(plk, song.bytes, native.length, []);
        const at = ours.findIndex((sample, i) => sample !== native[i]);
        assert.equal(at, -1, `${which} module, sample ${at}: ${ours[at]}, native ${native[at]}`);
      }
    });
  }
});
