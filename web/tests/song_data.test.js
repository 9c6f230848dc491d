// song_data.js: the song data found in a text is what the module decodes,
// words around it left out; a song text split by a line break gets a hint.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { breakInSongData, songDataOf, songDataSpan } from '../song_data.js';
import * as S from './support.js';

const plk = S.newInstance();
const encode = (text) => new TextEncoder().encode(text);
const demoText = fs.readFileSync(S.DEMO_SONG, 'latin1').trim();
const rng = S.randomSource(S.testSeed + 3);

function stepsOf(bytes) {
  const { player, message } = plk.open(bytes);
  assert.ok(player, message);
  const steps = player.steps();
  player.release();
  return steps;
}

test('the song data alone decodes to the same song as the text around it', () => {
  const songs = [demoText, ...[0, 1, 2].map(() => S.randomSong(rng, { speedAtStart: 4, breaks: 1 }).bytes.toString('latin1').trim())];
  const wrappers = [
    (t) => t,
    (t) => `Here is my tune:\n\n${t}\n\n-- sent from my phone`,
    (t) => `${t} (made on a train)`,
    (t) => `<a href="#">${t}</a>`,
    (t) => `eN is not a marker; ${t}`,
  ];
  for (const song of songs) {
    for (const wrap of wrappers) {
      const text = encode(wrap(song));
      const data = songDataOf(text);
      assert.equal(new TextDecoder().decode(data), song, wrap('SONG'));
      assert.deepEqual(stepsOf(data), stepsOf(text), wrap('SONG'));
    }
  }
  assert.equal(songDataSpan(encode('no song here')), null);
});

test('a line break or a space inside the song text is named, with its line', () => {
  const cases = [
    { text: `${demoText.slice(0, 100)}\n${demoText.slice(100)}`, hint: /split by a line break \(line 1\)/ },
    { text: `my song:\n${demoText.slice(0, 101)}\r\n${demoText.slice(101)}`, hint: /split by a line break \(line 2\)/ },
    { text: `${demoText.slice(0, 99)} ${demoText.slice(99)}`, hint: /split by a space \(line 1\)/ },
    { text: demoText, hint: null },
    { text: `${demoText.slice(0, 120)}`, hint: null },
    { text: `${demoText}\nthanks`, hint: null },
  ];
  for (const { text, hint } of cases) {
    const found = breakInSongData(encode(text));
    if (hint === null) assert.equal(found, null, text);
    else assert.match(found, hint);
  }
});
