// web/render_wav.mjs, the web player's sound on the command line: the bytes
// of plk render, and clear refusals.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import * as S from './support.js';

const SCRIPT = path.join(S.WEB_DIR, 'render_wav.mjs');
const run = (args) => spawnSync(process.execPath, [SCRIPT, ...args], { maxBuffer: 1 << 28 });

test('the same bytes as plk render, for passes and for samples', () => {
  for (const options of [['--loops', '2', '--mute', 'b,DRUMS'], ['--samples', '70000', '--mute', 'Bass'], []]) {
    const ours = run([S.DEMO_SONG, ...options]);
    assert.equal(ours.status, 0, ours.stderr.toString());
    assert.ok(ours.stdout.equals(S.nativeRender(S.DEMO_SONG, options, S.DEFAULT_LIBM)), options.join(' '));
  }
});

test('bad arguments and songs it cannot play', () => {
  const cut = S.tempPath('cut.plk');
  fs.writeFileSync(cut, fs.readFileSync(S.DEMO_SONG).subarray(0, 50));
  const cases = [
    { args: [], status: 2, says: /no song given/ },
    { args: [S.DEMO_SONG, '--loops'], status: 2, says: /--loops needs a whole number/ },
    { args: [S.DEMO_SONG, '--loops', '0'], status: 2, says: /at least 1/ },
    { args: [S.DEMO_SONG, '--loops', '1', '--samples', '5'], status: 2, says: /exclude each other/ },
    { args: [S.DEMO_SONG, '--mute', 'C'], status: 2, says: /A, B, Bass, Drums/ },
    { args: [S.DEMO_SONG, '--fast'], status: 2, says: /unknown option '--fast'/ },
    { args: [S.DEMO_SONG, S.DEMO_SONG], status: 2, says: /more than one song/ },
    { args: ['/no/such/song.plk'], status: 1, says: /cannot read '\/no\/such\/song.plk'/ },
    { args: [cut], status: 1, says: /cannot play .*: the song data is cut short or corrupt/ },
    { args: [S.DEMO_SONG, '--loops', '100000'], status: 1, says: /would not fit in a WAV file/ },
  ];
  for (const c of cases) {
    const done = run(c.args);
    assert.equal(done.status, c.status, `${c.args.join(' ')}: ${done.stderr}`);
    assert.match(done.stderr.toString(), c.says);
    assert.equal(done.stdout.length, 0, 'nothing written');
  }
  const help = run(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout.toString(), /^usage: node web\/render_wav\.mjs/);
});
