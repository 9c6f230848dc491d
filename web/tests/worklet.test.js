// The AudioWorklet processor (web/plk_worklet.js itself, run a quantum at a
// time by a stand-in for the audio thread): what it writes is the native
// render, through pauses, seeks, mutes, play-once and bad input.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';

import * as S from './support.js';
import { WorkletHost, pcmOfFloats } from './worklet_host.js';
import { FromWorklet, ToWorklet } from '../protocol.js';

const QUANTUM = 128;
const demoBytes = fs.readFileSync(S.DEMO_SONG);
// The example song, against native plk as it runs by default.
const demoNative = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '3'], S.DEFAULT_LIBM));
const demoMutedDrums = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '1', '--mute', 'Drums'], S.DEFAULT_LIBM));
const passSamples = S.nativeInfo(S.DEMO_SONG).pass_samples;

function loadedHost(options = {}, load = {}) {
  const host = new WorkletHost(options);
  host.send({ type: ToWorklet.LOAD, bytes: demoBytes.buffer.slice(demoBytes.byteOffset, demoBytes.byteOffset + demoBytes.length), ...load });
  assert.equal(host.take(FromWorklet.LOADED).length, 1);
  return host;
}

// Seeks, and returns `quanta` quanta of output from the seek's end on, and
// how many silent quanta the seek took (a long one is spread over quanta).
function seekAndRun(host, position, quanta) {
  host.processor.port.sent.length = 0;
  host.send({ type: ToWorklet.SEEK, position });
  let silent = 0;
  let first = null;
  if (!host.take(FromWorklet.STATUS).some((r) => r.position === position)) {
    for (;;) {
      host.processor.port.sent.length = 0;
      first = host.run(1);
      if (host.take(FromWorklet.STATUS).some((r) => r.position === position)) break;
      assert.ok(first.every((x) => x === 0), 'silence while seeking');
      assert.ok(++silent < 50, 'the seek ends');
    }
  }
  const rest = host.run(first ? quanta - 1 : quanta);
  const out = first ? Int16Array.from([...pcmOfFloats(first), ...pcmOfFloats(rest)]) : pcmOfFloats(rest);
  return { out, silent };
}

function assertSame(ours, native, what) {
  assert.equal(ours.length, native.length, `${what}: lengths`);
  for (let i = 0; i < ours.length; i++) {
    if (ours[i] !== native[i]) assert.fail(`${what}: sample ${i}: worklet ${ours[i]}, native ${native[i]}`);
  }
}

describe('the worklet processor', () => {
  test('plays the native samples, 128 a quantum, and is silent until Play', () => {
    const host = loadedHost();
    assert.ok(host.run(20).every((x) => x === 0), 'silent before Play');
    host.send({ type: ToWorklet.PLAY });
    const quanta = Math.ceil((passSamples + 5000) / QUANTUM);
    assertSame(pcmOfFloats(host.run(quanta)), demoNative.subarray(0, quanta * QUANTUM), 'from the start, past the loop');
  });

  test('pause holds the place, stop goes back to the start', () => {
    const host = loadedHost();
    host.send({ type: ToWorklet.PLAY });
    const before = pcmOfFloats(host.run(100));
    host.send({ type: ToWorklet.PAUSE });
    assert.ok(host.run(30).every((x) => x === 0), 'silent while paused');
    host.send({ type: ToWorklet.PLAY });
    const after = pcmOfFloats(host.run(100));
    assertSame(Int16Array.from([...before, ...after]), demoNative.subarray(0, 200 * QUANTUM), 'around a pause');
    host.send({ type: ToWorklet.STOP });
    host.send({ type: ToWorklet.PLAY });
    assertSame(pcmOfFloats(host.run(50)), demoNative.subarray(0, 50 * QUANTUM), 'after stop');
  });

  test('a seek plays on from the sample asked for', () => {
    const host = loadedHost();
    host.send({ type: ToWorklet.PLAY });
    host.run(10);
    for (const position of [200000, 1000, passSamples - 300, 5000]) {
      const { out, silent } = seekAndRun(host, position, 40);
      assert.ok(silent <= 2, `${silent} quanta of seeking to ${position}`);
      assertSame(out, demoNative.subarray(position, position + 40 * QUANTUM), `seek to ${position}`);
    }
  });

  test('a long seek is spread over quanta of silence, then plays from its sample', () => {
    const host = loadedHost();
    host.send({ type: ToWorklet.PLAY });
    const target = 2 * passSamples + 1000; // 15 s: a few quanta of seeking
    const { out, silent } = seekAndRun(host, target, 31);
    assert.ok(silent >= 2, `${silent} quanta of seeking`);
    assertSame(out, demoNative.subarray(target, target + 31 * QUANTUM), 'after the seek');
    // Back to the start: a rewind, then forwards.
    assertSame(seekAndRun(host, 0, 10).out, demoNative.subarray(0, 10 * QUANTUM), 'after seeking back to 0');
  });

  test('mutes: from the start as plk render --mute, and toggled while playing as the player', () => {
    const host = loadedHost({}, { mutes: [false, false, false, true] });
    host.send({ type: ToWorklet.PLAY });
    const quanta = Math.floor(demoMutedDrums.length / QUANTUM);
    assertSame(pcmOfFloats(host.run(quanta)), demoMutedDrums.subarray(0, quanta * QUANTUM), 'Drums muted');

    // A mute changed between quanta takes effect at the next quantum's
    // first sample: the same as a player muted at that sample.
    const toggling = loadedHost();
    const player = S.newInstance().open(demoBytes).player;
    toggling.send({ type: ToWorklet.PLAY });
    const schedule = [[37, 0, true], [80, 2, true], [81, 0, false], [150, 3, true], [151, 1, true], [300, 3, false]];
    let done = 0;
    for (const [at, channel, muted] of schedule) {
      const ours = pcmOfFloats(toggling.run(at - done));
      assertSame(ours, player.render((at - done) * QUANTUM), `before quantum ${at}`);
      toggling.send({ type: ToWorklet.MUTE, channel, muted });
      player.setMute(channel, muted);
      done = at;
    }
    assertSame(pcmOfFloats(toggling.run(100)), player.render(100 * QUANTUM), 'after the last change');
    player.release();
  });

  test('play once: the song ends after its pass with a message, and Play starts it again', () => {
    const host = loadedHost({}, { playOnce: true });
    host.send({ type: ToWorklet.PLAY });
    const quanta = Math.ceil(passSamples / QUANTUM) + 10;
    const out = pcmOfFloats(host.run(quanta));
    assertSame(out.subarray(0, passSamples), demoNative.subarray(0, passSamples), 'the pass');
    assert.ok(out.subarray(passSamples).every((x) => x === 0), 'silence after the end');
    assert.equal(host.take(FromWorklet.FINISHED).length, 1);
    host.send({ type: ToWorklet.PLAY });
    assertSame(pcmOfFloats(host.run(20)), demoNative.subarray(0, 20 * QUANTUM), 'played again');
  });

  test('bad input is refused with its reason while the song plays on', () => {
    const host = loadedHost();
    host.send({ type: ToWorklet.PLAY });
    const before = pcmOfFloats(host.run(50));
    host.send({ type: ToWorklet.LOAD, bytes: new TextEncoder().encode('not a song').buffer });
    host.send({ type: ToWorklet.LOAD, bytes: new Uint8Array(demoBytes.subarray(0, 120)).buffer });
    const errors = host.take(FromWorklet.ERROR).map((m) => m.message);
    assert.deepEqual(errors, ['no song data found (not a plonkbox 2 song)', 'the song data is cut short or corrupt']);
    const after = pcmOfFloats(host.run(50));
    assertSame(Int16Array.from([...before, ...after]), demoNative.subarray(0, 100 * QUANTUM), 'played on');
  });

  test('reports the position and row a few times a second, and every pattern end', () => {
    const host = loadedHost();
    const player = S.newInstance().open(demoBytes).player;
    host.send({ type: ToWorklet.PLAY });
    host.processor.port.sent.length = 0;
    const quanta = Math.ceil((passSamples + 20000) / QUANTUM);
    host.run(quanta);
    const reports = host.take(FromWorklet.STATUS);
    // One every 8 quanta (about 43 a second), one more for the pattern end.
    assert.ok(reports.length <= Math.ceil(quanta / 8) + 2, `${reports.length} reports for ${quanta} quanta`);
    assert.ok(reports.length >= Math.floor(quanta / 8));
    let rendered = 0;
    for (const report of reports) {
      if (report.position > rendered) {
        player.render(report.position - rendered);
        rendered = report.position;
      }
      assert.equal(report.row, player.row, `row at ${report.position}`);
      assert.equal(report.patternEnds, player.patternEnds);
      assert.ok(Math.abs(report.time - report.position / 44100) < 1e-9, 'the time of the sample it describes');
    }
    assert.ok(reports.some((r) => r.patternEnds === 1), 'the pattern end was reported');
    player.release();
  });

  test('the test recording is exactly what it wrote, and only when the page allows it', () => {
    const host = loadedHost({ recordingAllowed: true });
    host.send({ type: ToWorklet.RECORD, on: true });
    host.send({ type: ToWorklet.PLAY });
    const out = pcmOfFloats(host.run(64));
    host.send({ type: ToWorklet.MUTE, channel: 1, muted: true });
    const more = pcmOfFloats(host.run(16));
    host.send({ type: ToWorklet.TAKE_RECORDING });
    const [recording] = host.take(FromWorklet.RECORDING);
    assert.equal(recording.start, 0);
    assertSame(recording.samples, Int16Array.from([...out, ...more]), 'recording');
    assert.deepEqual(recording.events, [{ type: ToWorklet.MUTE, channel: 1, muted: true, at: 64 * QUANTUM }]);

    const plain = loadedHost();
    plain.send({ type: ToWorklet.RECORD, on: true });
    plain.send({ type: ToWorklet.PLAY });
    plain.run(10);
    plain.send({ type: ToWorklet.TAKE_RECORDING });
    assert.equal(plain.take(FromWorklet.RECORDING)[0].samples.length, 0);
  });
});
