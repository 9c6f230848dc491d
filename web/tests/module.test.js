// plk.wasm against the native plk: the same samples, lengths, decoding and
// WAV bytes, on the example song and on random songs packed by `plk pack`.
// Every comparison is exact. The reference for random songs is native plk
// on glibc's portable pow and sin (support.js says why); the example song is
// also compared with native plk as it runs by default.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';

import { ACCEPT_BAD_DATA, Length, MAX_WAV_SAMPLES, PassEnding, Status } from '../plk_module.js';
import { formatRows } from '../pattern_text.js';
import * as S from './support.js';

const plk = S.newInstance();
const demoBytes = fs.readFileSync(S.DEMO_SONG);
const rng = S.randomSource(S.testSeed);

const CHANNEL_OF = { A: 0, B: 1, Bass: 2, Drums: 3 };

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return `sample ${i}: module ${a[i]}, native ${b[i]}`;
  return a.length === b.length ? null : `lengths: module ${a.length}, native ${b.length}`;
}

function assertSameSamples(ours, native, what) {
  const difference = firstDifference(ours, native);
  assert.equal(difference, null, `${what}: ${difference}`);
}

// The module's WAV, made as the page makes it: the length from the rows, the
// header, then the data.
function moduleWav(bytes, { passes, mutes = [], flags = 0 }) {
  const { player, message } = plk.open(bytes, flags);
  assert.ok(player, message);
  for (const name of mutes) player.setMute(CHANNEL_OF[name], true);
  const samples = player.length(passes);
  assert.ok(samples >= 0, `length of ${passes} passes: ${samples}`);
  const wav = Buffer.concat([plk.wavHeader(samples), player.renderWavData(samples)]);
  player.release();
  return wav;
}

function renderOptions({ passes, samples, mutes = [] }) {
  const options = samples !== undefined ? ['--samples', String(samples)] : ['--loops', String(passes)];
  return mutes.length ? [...options, '--mute', mutes.join(',')] : options;
}

describe('the module file', () => {
  test('imports nothing, so a worklet instantiates it with an empty import object', () => {
    assert.deepEqual(WebAssembly.Module.imports(S.compiledModule), []);
  });

  test('is at most 120 KB', () => {
    const size = fs.statSync(S.MODULE_PATH).size;
    assert.ok(size <= 120 * 1024, `plk.wasm is ${size} bytes`);
  });

  test('two instances play side by side without disturbing each other', () => {
    const other = S.newInstance();
    const a = plk.open(demoBytes).player;
    const b = other.open(demoBytes).player;
    const first = a.render(5000);
    b.render(3000);
    const second = a.render(5000);
    const third = other.open(demoBytes).player;
    const alone = third.render(10000);
    third.release();
    assertSameSamples(Int16Array.from([...first, ...second]), alone, 'interleaved with another instance');
    a.release();
    b.release();
  });
});

describe('the example song against plk render', () => {
  const cases = [
    { passes: 1 },
    { passes: 4 },
    { passes: 2, mutes: ['B', 'Drums'] },
    { passes: 1, mutes: ['A', 'B', 'Bass', 'Drums'] },
    { samples: 500000, mutes: ['Bass'] },
  ];
  for (const [c, libm] of cases.flatMap((c) => [[c, 'portable'], [c, 'default']])) {
    test(`WAV bytes, ${renderOptions(c).join(' ')}, native on glibc's ${libm} libm`, () => {
      const native = S.nativeRender(S.DEMO_SONG, renderOptions(c), libm === 'portable' ? S.PORTABLE_LIBM : S.DEFAULT_LIBM);
      if (c.samples !== undefined) {
        const { player } = plk.open(demoBytes);
        for (const name of c.mutes || []) player.setMute(CHANNEL_OF[name], true);
        assertSameSamples(player.render(c.samples), S.samplesOfWav(native), 'samples');
        player.release();
        return;
      }
      const ours = moduleWav(demoBytes, c);
      assert.equal(ours.length, native.length, 'file length');
      assert.ok(ours.equals(native), firstDifference(ours, native) || 'same bytes');
    });
  }

  test('seeking forwards and back gives the samples of a render from the start', () => {
    const native = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '2']));
    const { player } = plk.open(demoBytes);
    for (const position of [100000, 12345, 338688, 338687, 0, 600000]) {
      assert.equal(player.seek(position), position);
      assertSameSamples(player.render(4000), native.subarray(position, position + 4000), `after seeking to ${position}`);
    }
    player.release();
  });

  test('play-once stops right after the pattern ends, as plk render --loops 1', () => {
    const native = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '1']));
    const { player } = plk.open(demoBytes);
    player.setPlayOnce(true);
    const ours = player.render(native.length + 10000);
    assertSameSamples(ours, native, 'play once');
    assert.equal(player.finished, true);
    assert.equal(player.renderView(128).length, 0, 'a finished song renders nothing more');
    assert.equal(player.seek(native.length + 5000), native.length, 'a seek stops where the song finished');
    player.rewind();
    assert.equal(player.finished, false);
    assert.equal(player.position, 0);
    player.release();
  });

  test('the audio thread\'s floats are each sample / 32768 exactly, through a short last quantum and a growing memory', () => {
    const native = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '1']));
    const instance = S.newInstance();
    const { player } = instance.open(demoBytes);
    player.setPlayOnce(true);
    const UNTOUCHED = 7;
    const out = new Float32Array(128);
    const floats = [];
    const memoryAtStart = instance.memory.byteLength;
    for (let quantum = 0; ; quantum++) {
      out.fill(UNTOUCHED);
      const written = player.renderFloats(out);
      if (written === 0) break;
      floats.push(...out.subarray(0, written));
      if (written < out.length) assert.ok(out.subarray(written).every((x) => x === UNTOUCHED), 'the rest of a short quantum');
      // Other players' buffers grow the module's memory, which leaves
      // every view of the old memory empty.
      if (quantum % 500 === 0) instance.open(demoBytes);
    }
    assert.ok(instance.memory.byteLength > memoryAtStart, 'the memory grew');
    assert.equal(floats.length, native.length);
    const different = floats.findIndex((x, i) => x !== native[i] / 32768);
    assert.equal(different, -1, `sample ${different}: ${floats[different]}, want ${native[different] / 32768}`);
    player.release();
  });
});

describe('random songs against plk render', () => {
  // Every effect appears in every song; the shapes add the speeds and
  // clock rules. Three songs of each shape per run.
  const shapes = [
    { name: 'speed 1', speedAtStart: 1, passes: 3 },
    { name: 'speed 15', speedAtStart: 15, passes: 1, mutes: ['Drums'] },
    { name: 'speed changes and breaks', speedAtStart: 4, speedChanges: 3, breaks: 2, passes: 3, mutes: ['B'] },
    { name: 'the default speed', passes: 2, mutes: ['A', 'Bass'] },
    { name: 'speed 0 from row 0', speedAtStart: 0, samples: 200000 },
    { name: 'the clock stops on row 40', speedAtStart: 2, stopClockAtRow40: true, samples: 300000 },
  ];
  for (const shape of shapes) {
    test(shape.name, () => {
      for (let i = 0; i < 3; i++) {
        const song = S.randomSong(rng, shape);
        const native = S.nativeRender(song.path, renderOptions(shape));
        if (shape.samples !== undefined) {
          const { player } = plk.open(song.bytes);
          for (const name of shape.mutes || []) player.setMute(CHANNEL_OF[name], true);
          assertSameSamples(player.render(shape.samples), S.samplesOfWav(native), `song ${i}`);
          player.release();
        } else {
          const ours = moduleWav(song.bytes, shape);
          assert.ok(ours.equals(native), `song ${i}: ${firstDifference(S.samplesOfWav(ours), S.samplesOfWav(native))}`);
        }
      }
    });
  }

  test('lengths and endings as plk info reports them', () => {
    const shapesToMeasure = [
      { speedAtStart: 1 },
      { speedAtStart: 3, speedChanges: 4, breaks: 3 },
      { speedAtStart: 2, stopClockAtRow40: true },
      { speedAtStart: 0 },
      {},
    ];
    for (const shape of shapesToMeasure) {
      const song = S.randomSong(rng, shape);
      const info = S.nativeInfo(song.path);
      const { player } = plk.open(song.bytes);
      const timing = player.timing();
      const endings = { last_row: PassEnding.AFTER_LAST_ROW, break: PassEnding.AT_BREAK, clock_stops: PassEnding.CLOCK_STOPS };
      assert.equal(timing.ending, endings[info.ending], JSON.stringify(info));
      assert.equal(timing.breakRow, info.break_row ?? -1);
      assert.equal(timing.clockStopsAt, info.clock_stops_at ?? -1);
      if (info.ending !== 'clock_stops') assert.equal(player.length(1), info.pass_samples);
      else assert.equal(player.length(1), Length.CLOCK_STOPS);
      player.release();
    }
  });

  test('the pattern view shows the steps as plk dump prints them', () => {
    const songs = [{ path: S.DEMO_SONG, bytes: demoBytes }, S.randomSong(rng, {}), S.randomSong(rng, { breaks: 3 })];
    for (const song of songs) {
      const { player } = plk.open(song.bytes);
      const steps = player.steps();
      const json = S.nativeDumpJson(song.path);
      assert.deepEqual(steps, json.channels.map((channel) => channel.steps));
      const dump = S.runPlk(['dump', song.path]).stdout.toString().split('\n').filter((line) => /^\d\d /.test(line));
      assert.deepEqual(formatRows(steps), dump);
      player.release();
    }
  });
});

test('held notes drifting apart: the module gives the samples of glibc\'s portable pow and sin', () => {
  const song = S.pack(fs.readFileSync(new URL('./fixtures/held_notes_drift.txt', import.meta.url), 'utf8'));
  const { player } = plk.open(song.bytes);
  const ours = player.render(300000);
  player.release();
  assertSameSamples(ours, S.samplesOfWav(S.nativeRender(song.path, ['--samples', '300000'], S.PORTABLE_LIBM)), 'portable');
  // Native plk as it runs here: on a CPU with FMA glibc takes its FMA
  // versions, and this song parts from them. Only noted: it depends on the
  // machine, not on the module.
  const native = S.samplesOfWav(S.nativeRender(song.path, ['--samples', '300000'], S.DEFAULT_LIBM));
  const moved = ours.filter((x, i) => x !== native[i]).length;
  console.log(`held-notes song: ${moved} of 300000 samples differ from native plk with this CPU's glibc pow and sin`);
});

describe('bad song data, decoded as the native build decodes it', () => {
  // Variants of a packed song: cut short at several points, single bytes
  // changed inside the data, junk around it, and files that hold no song.
  function variants(bytes) {
    const text = Buffer.from(bytes);
    const start = text.indexOf('eN');
    const list = [
      { name: 'empty file', bytes: Buffer.alloc(0) },
      { name: 'not a song', bytes: Buffer.from('just some text, no marker here\n') },
      { name: 'marker only', bytes: Buffer.from('eNo') },
      { name: 'junk around the data', bytes: Buffer.concat([Buffer.from('header junk '), text, Buffer.from(' trailing')]) },
      { name: 'pad characters as "="', bytes: Buffer.from(text.toString('latin1').replace(/\*/g, '='), 'latin1') },
      { name: 'binary noise', bytes: Buffer.from(Array.from({ length: 600 }, (_, i) => (i * 151 + 7) & 0xff)) },
    ];
    for (const cut of [3, 10, 40, 0.5, 0.9, -1]) {
      const at = cut < 0 ? text.length + cut : cut < 1 ? Math.floor(start + (text.length - start) * cut) : start + cut;
      list.push({ name: `cut to ${at} of ${text.length} bytes`, bytes: text.subarray(0, at) });
    }
    for (const where of [0.1, 0.3, 0.6, 0.95]) {
      const changed = Buffer.from(text);
      const at = Math.floor(start + 3 + (text.length - start - 3) * where);
      changed[at] = changed[at] === 0x41 ? 0x7a : 0x41;
      list.push({ name: `byte ${at} changed`, bytes: changed });
    }
    return list;
  }

  const songs = () => [{ name: 'the example song', bytes: demoBytes }, { name: 'a random song', ...S.randomSong(rng, { speedAtStart: 3 }) }];
  for (const source of songs()) {
    test(`variants of ${source.name}`, () => {
      const states = { intact: Status.OK, not_found: Status.NO_SONG_DATA, damaged: Status.SONG_DAMAGED };
      for (const variant of variants(source.bytes)) {
        const path = S.tempPath('variant.plk');
        fs.writeFileSync(path, variant.bytes);
        const info = S.nativeInfo(path);
        const refused = plk.open(variant.bytes);
        assert.equal(refused.status, states[info.song_data], `${variant.name}: ${JSON.stringify(info)}`);
        assert.equal(refused.streamBytes, info.stream_bytes, `${variant.name}: stream bytes`);
        assert.equal(refused.player === null, info.song_data !== 'intact', `${variant.name}: refused unless intact`);
        if (refused.player) refused.player.release();

        // Played anyway, as the plug-in plays it: the same steps and samples.
        const { player } = plk.open(variant.bytes, ACCEPT_BAD_DATA);
        assert.deepEqual(player.steps(), S.nativeDumpJson(path).channels.map((c) => c.steps), `${variant.name}: steps`);
        const native = S.samplesOfWav(S.nativeRender(path, ['--samples', '100000']));
        assertSameSamples(player.render(100000), native, variant.name);
        player.release();
      }
    });
  }
});

describe('the C interface refuses what it cannot do, and says why', () => {
  const e = plk.exports;

  test('opening: statuses and their sentences', () => {
    const cases = [
      { bytes: new Uint8Array(0), status: Status.NO_SONG_DATA, text: /no song data found/ },
      { bytes: new TextEncoder().encode('hello'), status: Status.NO_SONG_DATA, text: /not a plonkbox 2 song/ },
      { bytes: demoBytes.subarray(0, 60), status: Status.SONG_DAMAGED, text: /cut short or corrupt/ },
      { bytes: demoBytes, status: Status.OK, text: /whole/ },
    ];
    for (const c of cases) {
      const opened = plk.open(c.bytes);
      assert.equal(opened.status, c.status);
      assert.match(opened.message, c.text);
      assert.equal(opened.player !== null, c.status === Status.OK);
      if (opened.player) opened.player.release();
    }
    assert.equal(e.plk_create(0, 10, 0), 0, 'a null buffer with a size');
    assert.equal(e.plk_last_status(), Status.BAD_ARGUMENT);
    assert.match(plk.statusText(Status.BAD_ARGUMENT), /null buffer/);
    assert.match(plk.statusText(Status.NO_MEMORY), /memory/);
    assert.equal(plk.statusText(99), 'unknown status');
    assert.equal(plk.cString(e.plk_last_message()), '', 'the embedded drum bank loads without a message');
  });

  test('calls without a player or with bad counts do nothing', () => {
    const buffer = e.plk_alloc(1024);
    assert.equal(e.plk_render(0, buffer, 100), 0);
    assert.equal(e.plk_render_wav_data(0, buffer, 100), 0);
    assert.equal(e.plk_render_floats(0, buffer, buffer + 256, 100), 0);
    assert.equal(e.plk_position(0), 0);
    assert.equal(e.plk_seek(0, 100), 0);
    assert.equal(e.plk_length(0, 1, MAX_WAV_SAMPLES), Length.BAD_ARGUMENT);
    assert.equal(e.plk_pass_ending(0), -1);
    assert.equal(e.plk_clock_stops_at(0), -1);
    assert.equal(e.plk_steps(0, buffer), -1);
    e.plk_set_mute(0, 1, 1);
    e.plk_set_play_once(0, 1);
    e.plk_rewind(0);
    e.plk_release(0);

    const { player } = plk.open(demoBytes);
    const h = player.handle;
    assert.equal(e.plk_render(h, buffer, -5), 0, 'a negative count');
    assert.equal(e.plk_render(h, 0, 100), 0, 'no buffer');
    assert.equal(e.plk_render_floats(h, buffer, buffer + 256, -5), 0, 'floats: a negative count');
    assert.equal(e.plk_render_floats(h, 0, buffer + 256, 100), 0, 'floats: no buffer for the samples');
    assert.equal(e.plk_render_floats(h, buffer, 0, 100), 0, 'floats: no buffer for the floats');
    assert.equal(player.position, 0, 'none of them rendered');
    assert.equal(e.plk_steps(h, 0), -1, 'no buffer for the steps');
    for (const passes of [0, -1, 1.5, NaN, Infinity]) assert.equal(player.length(passes), Length.BAD_ARGUMENT, `passes ${passes}`);
    assert.equal(player.length(1, -1), Length.BAD_ARGUMENT, 'a negative limit');
    assert.equal(player.length(1, 1000), Length.BEYOND_LIMIT);
    assert.equal(player.length(100000), Length.BEYOND_LIMIT, 'more than a WAV holds');
    for (const position of [NaN, -5, 0.5]) assert.equal(player.seek(position), 0, `seek to ${position}`);
    assert.equal(player.position, 0);
    for (const channel of [-1, 4, 1000]) {
      player.setMute(channel, true);
      assert.equal(player.muted(channel), false, `channel ${channel}`);
    }
    assert.deepEqual([0, 1, 2, 3].map((c) => player.muted(c)), [false, false, false, false]);
    assert.equal(e.plk_wav_header(buffer, MAX_WAV_SAMPLES + 1), -1, 'too long for a WAV');
    assert.equal(e.plk_wav_header(buffer, -1), -1);
    assert.equal(e.plk_wav_header(0, 10), -1);
    assert.equal(e.plk_wav_header(buffer, MAX_WAV_SAMPLES), 0);
    player.release();
    e.plk_free(buffer);
  });

  test('lengths of any count of passes answer at once; seeks past a day are refused', () => {
    const { player } = plk.open(demoBytes);
    const h = player.handle;
    const pass = e.plk_length(h, 1, MAX_WAV_SAMPLES);
    assert.equal(e.plk_length(h, 2 ** 53, 2 ** 53), Length.BEYOND_LIMIT);
    assert.equal(e.plk_length(h, 2 ** 30, 2 ** 53), 2 ** 30 * pass, 'every pass of the demo is as long');
    const DAY = 24 * 3600 * 44100;
    for (const position of [DAY + 1, 2 ** 53]) assert.equal(e.plk_seek(h, position), 0, `seek to ${position}`);
    assert.equal(player.position, 0);
    player.release();
  });

  test('a released player refuses every call with a message, and a second release does nothing', () => {
    const { player } = plk.open(demoBytes);
    player.release();
    player.release();
    assert.equal(player.released, true);
    const calls = {
      render: (p) => p.render(10),
      renderView: (p) => p.renderView(10),
      renderFloats: (p) => p.renderFloats(new Float32Array(128)),
      lastRendered: (p) => p.lastRendered(10),
      renderWavData: (p) => p.renderWavData(10),
      position: (p) => p.position,
      patternEnds: (p) => p.patternEnds,
      row: (p) => p.row,
      tick: (p) => p.tick,
      speed: (p) => p.speed,
      finished: (p) => p.finished,
      setMute: (p) => p.setMute(0, true),
      muted: (p) => p.muted(0),
      setPlayOnce: (p) => p.setPlayOnce(true),
      seek: (p) => p.seek(1000),
      rewind: (p) => p.rewind(),
      length: (p) => p.length(1),
      timing: (p) => p.timing(),
      steps: (p) => p.steps(),
    };
    for (const [name, call] of Object.entries(calls)) {
      assert.throws(() => call(player), /this song player was released; open the song again/, name);
    }
    // The module is unharmed: a new player of the same song plays it.
    const again = plk.open(demoBytes).player;
    assert.equal(again.render(1000).length, 1000);
    again.release();
  });

  test('a song whose clock stops has no length of passes past the stop', () => {
    const song = S.randomSong(rng, { speedAtStart: 2, stopClockAtRow40: true });
    const info = S.nativeInfo(song.path);
    const { player } = plk.open(song.bytes);
    // Speed 0 on row 40 moves a row a sample until its tick is over, so a
    // few passes end before the clock stands still.
    const ends = info.pattern_ends_before_stop;
    assert.ok(ends >= 1, JSON.stringify(info));
    assert.ok(player.length(ends) > 0);
    assert.equal(player.length(ends + 1), Length.CLOCK_STOPS);
    assert.equal(player.timing().clockStopsAt, info.clock_stops_at);
    player.release();
  });
});
