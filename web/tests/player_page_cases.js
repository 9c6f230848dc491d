// The player page as a visitor meets it, the same cases in every browser
// (chromium.test.js, firefox.test.js): a song from a link, a file and a
// paste with words around it; Play by a real click; what reaches the audio
// destination against `plk render`, with a mute and a seek; the WAV
// download; the layout on small screens and at 200 % zoom; the states a
// listener reads; the links; the keyboard alone; axe-core's checks; and the
// embed example's two players.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test as nodeTest } from 'node:test';

import { fragmentOfSong } from '../song_link.js';
import * as S from './support.js';
import { firstDifference, startOfSong } from './page_support.js';

const SR = 44100;
const demoBytes = fs.readFileSync(S.DEMO_SONG);
const demoText = demoBytes.toString('latin1').trim();

export function dumpLines(songPath) {
  return S.runPlk(['dump', songPath]).stdout.toString().split('\n').filter((line) => /^\d\d /.test(line));
}

export async function patternLines(d) {
  return d.evaluate(() => [...document.querySelectorAll('#pattern tbody tr')].map((row) => [...row.children].map((cell) => cell.textContent).join(' | ')));
}

const messageMatches = (d, regex, what) =>
  d.waitFor((source) => new RegExp(source).test(document.getElementById('message').textContent), regex.source, what || `the message ${regex}`);

function assertSame(ours, native, what) {
  assert.ok(ours.length > 0, `${what}: nothing captured`);
  const at = firstDifference(ours, native);
  if (at < Math.min(ours.length, native.length)) assert.fail(`${what}: sample ${at}: browser ${ours[at]}, native ${native[at]}`);
}

// `open(options)` gives a driver (page_support.js) on a new page with the
// instruments in; options: { viewport: [w, h], scale, stubs }. `guard`
// wraps each case's body (the browser's own hang guard; none by default).
export function playerPageCases(browserName, open, baseUrl, guard = (body) => body) {
  const test = (name, body) => nodeTest(name, guard(body));
  const rng = S.randomSource(S.testSeed + (browserName === 'firefox' ? 1 : 0));
  const go = async (d, fragment = '') => {
    await d.goto(`${baseUrl()}${fragment ? '#' + fragment : ''}`);
    await d.waitFor(() => document.body.dataset.ready === 'true', null, 'the page to be ready');
  };

  test(`${browserName}: a song from its link, played by a click, is heard as plk render plays it`, async () => {
    const d = await open({ viewport: [375, 667] });
    await go(d, fragmentOfSong(demoBytes));
    assert.equal(await d.text('#song-title'), 'Song from the link');
    assert.deepEqual(await patternLines(d), dumpLines(S.DEMO_SONG));
    await d.click('#play');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 3, null, '3 s played');
    assert.equal(await d.text('#play'), 'Pause');
    assert.match(await d.text('#message'), /^Playing the song in the link\.$/);
    const current = await d.evaluate(() => Number(document.querySelector('#pattern tr[aria-current="true"] th').textContent));
    assert.ok(current >= 16, `the marked row follows the sound: row ${current} after 3 s`);
    await d.screenshot(`${browserName}-375-playing.png`);
    const captured = await d.captured();
    const native = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '2'], S.DEFAULT_LIBM));
    const start = startOfSong(captured, native);
    const heard = captured.subarray(start);
    assert.ok(heard.length > 2.5 * SR, `${heard.length} samples heard`);
    assertSame(heard.subarray(0, Math.min(heard.length, native.length)), native, 'played from the link');
    await d.close();
  });

  test(`${browserName}: a song from a file with Drums muted, then a seek with the bar: the samples of plk render`, async () => {
    const d = await open({ viewport: [1280, 900] });
    await go(d);
    // Speed 8 and no change: a pass of 10 s, past the seek.
    const song = S.randomSong(rng, { speedAtStart: 8 });
    await d.upload('#file-input', 'random.plk', song.bytes);
    await d.waitFor(() => document.getElementById('song-title').textContent === 'random', null, 'the file song');
    assert.deepEqual(await patternLines(d), dumpLines(song.path));
    await d.click('.mutes input[data-channel="3"]');
    await d.click('#play');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 1, null, '1 s played');
    // The bar as a person leaves it after dragging: 6 s.
    await d.evaluate(() => {
      const bar = document.getElementById('seek');
      bar.value = '6';
      bar.dispatchEvent(new Event('input', { bubbles: true }));
      bar.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 7, null, '1 s after the seek');
    const captured = await d.captured();
    const native = S.samplesOfWav(S.nativeRender(song.path, ['--samples', String(12 * SR), '--mute', 'Drums']));
    const start = startOfSong(captured, native);
    const heard = captured.subarray(start);
    // The seek takes effect between quanta: up to there the song from its
    // start; then silence while the worklet renders its way to 6 s (a
    // quantum for each 2 s of song), and from a quantum's start on the song
    // from 6 s. Either side may itself be silent for a while (a random song
    // with its drums muted), so the place where the song from 6 s starts is
    // searched over every quantum, not guessed from the first difference.
    const cut = firstDifference(heard, native);
    assert.ok(cut > 0.9 * SR && cut < 4 * SR, `the seek at sample ${cut}`);
    const fromSix = native.subarray(6 * SR);
    let resume = -1;
    let best = { at: -1, length: -1 };
    // From a few quanta before the first difference: the song from 6 s may
    // start with the samples the song had there (silence, say).
    for (let at = Math.max(0, cut - (cut % 128) - 8 * 128); at + SR / 2 <= heard.length && resume < 0; at += 128) {
      const length = firstDifference(heard.subarray(at), fromSix);
      if (length === heard.length - at) resume = at;
      else if (length > best.length) best = { at, length };
    }
    assert.ok(resume >= 0, `after the seek at sample ${cut}: no quantum from there on starts the song from 6 s ` +
      `(${heard.length} samples heard; the longest match is ${best.length} samples from ${best.at})`);
    const gap = heard.subarray(cut, Math.max(cut, resume));
    assert.ok(gap.every((v) => v === 0), `between the seek at ${cut} and the song from 6 s at ${resume}: only silence`);
    assert.ok(resume - cut <= 8 * 128, `the seek at ${cut} took ${Math.ceil((resume - cut) / 128)} quanta of silence`);
    assert.match(await d.evaluate(() => document.getElementById('seek').getAttribute('aria-valuetext')), /^0:0[6-9] of \d:\d\d, pass 1$/);
    await d.close();
  });

  test(`${browserName}: text pasted with words around the song opens it; its link holds the song alone, and the WAV is plk render's`, async () => {
    const d = await open({ viewport: [1280, 900] });
    await go(d);
    const song = S.randomSong(rng, { speedAtStart: 5, breaks: 1 });
    const songText = song.bytes.toString('latin1').trim();
    await d.paste(`Here is my new tune, enjoy:\n\n${songText}\n\n-- sent from my phone`);
    await d.waitFor(() => document.getElementById('song-title').textContent === 'Pasted song', null, 'the pasted song');
    assert.deepEqual(await patternLines(d), dumpLines(song.path));
    // The address bar follows it, with the song data alone.
    const link = `${baseUrl()}#${fragmentOfSong(Buffer.from(songText, 'latin1'))}`;
    assert.equal(await d.evaluate(() => location.href), link);
    await d.click('#copy-link');
    await messageMatches(d, /Link copied|The link is in the address bar/);
    assert.equal(await d.evaluate(() => location.href), link);
    assert.doesNotMatch(link, /tune|phone|enjoy/);

    await d.click('.mutes input[data-channel="0"]');
    await d.evaluate(() => {
      document.getElementById('passes').value = '2';
    });
    await d.click('#download');
    await messageMatches(d, /^WAV of 2 passes, A muted/);
    const wav = await d.lastDownload();
    assert.equal(wav.name, 'song.wav');
    assert.ok(wav.bytes.equals(S.nativeRender(song.path, ['--loops', '2', '--mute', 'A'])), 'the WAV bytes of plk render');

    // The link opens the same song in a new page.
    const linked = await open({ viewport: [1280, 900] });
    await linked.goto(link);
    await linked.waitFor(() => document.body.dataset.ready === 'true', null, 'the linked page');
    assert.deepEqual(await patternLines(linked), dumpLines(song.path));
    await linked.close();
    await d.close();
  });

  for (const [width, height, scale, name] of [[320, 640, 1, '320 px'], [375, 667, 1, '375 px'], [640, 450, 2, '200 % zoom of 1280 px'], [1280, 900, 1, '1280 px']]) {
    test(`${browserName}: at ${name} the page does not scroll sideways and the pattern's header stays over its columns`, async () => {
      const d = await open({ viewport: [width, height], scale });
      await go(d, fragmentOfSong(demoBytes));
      const layout = await d.evaluate(() => {
        const box = document.getElementById('pattern');
        box.scrollLeft = 120;
        box.scrollTop = 200;
        const heads = [...box.querySelectorAll('thead th')].map((th) => th.getBoundingClientRect());
        const cells = [...box.querySelectorAll('tbody tr:nth-child(20) > *')].map((c) => c.getBoundingClientRect());
        const boxRect = box.getBoundingClientRect();
        return {
          documentWidth: document.documentElement.scrollWidth,
          viewport: window.innerWidth,
          scrolledBy: box.scrollLeft,
          needsScroll: box.scrollWidth > box.clientWidth,
          headTop: heads[0].top - boxRect.top,
          columns: heads.map((h, i) => ({ head: [h.left, h.width], cell: [cells[i].left, cells[i].width] })),
          lastCellRight: cells[cells.length - 1].right - boxRect.left + box.scrollLeft,
          contentWidth: box.scrollWidth,
        };
      });
      assert.ok(layout.documentWidth <= layout.viewport, `document ${layout.documentWidth} px wide in a ${layout.viewport} px viewport`);
      if (layout.needsScroll) assert.ok(layout.scrolledBy > 0, 'the pattern scrolls sideways inside its box');
      else assert.ok(width >= 1280, `the pattern needs no sideways scroll at ${width} px`);
      assert.ok(Math.abs(layout.headTop) < 1, `the header at the box's top while the rows scroll (${layout.headTop})`);
      for (const { head, cell } of layout.columns) {
        assert.ok(Math.abs(head[0] - cell[0]) < 1 && Math.abs(head[1] - cell[1]) < 1, `header ${head} over cell ${cell}`);
      }
      assert.ok(layout.lastCellRight <= layout.contentWidth + 1, 'the last column is inside the scrolled box');
      if (width === 375) await d.screenshot(`${browserName}-375-layout.png`);
      await d.close();
    });
  }

  test(`${browserName}: a play-once song ends and says so, at its end; Play starts it again`, async () => {
    const d = await open({ viewport: [1280, 900] });
    await go(d);
    const song = S.randomSong(rng, { speedAtStart: 1 });
    await d.upload('#file-input', 'once.plk', song.bytes);
    await d.waitFor(() => document.getElementById('song-title').textContent === 'once', null, 'the song');
    await d.click('#play-once');
    await d.click('#play');
    await messageMatches(d, /^Finished: "once\.plk" played once to its end/, 'the end of the song');
    await d.waitFor(() => document.getElementById('play').textContent === 'Play', null, 'Play again');
    const length = S.nativeInfo(song.path).pass_samples;
    const end = await d.waitFor(() => {
      const t = document.getElementById('time').textContent.split(' / ');
      return t[0] === t[1] && t;
    }, null, 'the time at the end');
    assert.doesNotMatch(end.join(' '), /pass 2/);
    const row = await d.evaluate(() => Number(document.querySelector('#pattern tr[aria-current="true"] th').textContent));
    assert.ok(row > 0, `the last row played stays marked (row ${row})`);
    const native = S.samplesOfWav(S.nativeRender(song.path, ['--loops', '1']));
    assert.equal(native.length, length);
    const captured = await d.captured();
    const start = startOfSong(captured, native);
    assertSame(captured.subarray(start, start + native.length), native, 'the one pass');
    assert.equal(captured.subarray(start + native.length).some((s) => s !== 0), false, 'silence after the end');
    await d.click('#play');
    await d.waitFor(() => document.getElementById('play').textContent === 'Pause', null, 'playing again');
    await d.close();
  });

  test(`${browserName}: a context that never starts: "Starting sound…", then within 5 s what to try`, async () => {
    const d = await open({ viewport: [1280, 900], stubs: { neverStartingSound: true } });
    await go(d, fragmentOfSong(demoBytes));
    await d.click('#play');
    await messageMatches(d, /^Starting sound…$/, 'Starting sound', 1000);
    const started = Date.now();
    await messageMatches(d, /^Sound could not start: .*Check that a sound device is connected/, 'the message that sound did not start', 5000);
    assert.ok(Date.now() - started < 5000);
    assert.equal(await d.evaluate(() => document.getElementById('message').className), 'error');
    await d.close();
  });

  test(`${browserName}: the audio thread failing is a message, and Play starts the song again`, async () => {
    const d = await open({ viewport: [1280, 900] });
    await go(d, fragmentOfSong(demoBytes));
    await d.click('#play');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 1, null, 'playing');
    await d.evaluate(() => window.testNodes[0].dispatchEvent(new ErrorEvent('processorerror')));
    await messageMatches(d, /^The audio thread stopped; press Play to start it again from the start\.$/);
    assert.equal(await d.text('#play'), 'Play');
    await d.click('#play');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 1, null, 'playing again');
    const native = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '1'], S.DEFAULT_LIBM));
    const again = await d.captured(1);
    assertSame(again.subarray(startOfSong(again, native)), native, 'played again in a new graph');
    await d.close();
  });

  test(`${browserName}: a link that holds no song, and a song text split by a line break, say what is wrong`, async () => {
    const d = await open({ viewport: [1280, 900] });
    await go(d, 'section-2');
    assert.match(await d.text('#message'), /^Cannot open the song in the link: no song data found/);
    const cut = Math.floor(demoText.length / 2);
    await d.paste(`${demoText.slice(0, cut)}\n${demoText.slice(cut)}`);
    await messageMatches(d, /cut short or corrupt: the song's text is split by a line break \(line 1\); join it into one line/);
    await d.close();
  });

  test(`${browserName}: the keyboard alone: Tab to Play, Space, digits, o, arrows, Home, and the seek bar in seconds`, async () => {
    const d = await open({ viewport: [1280, 900] });
    await go(d, fragmentOfSong(demoBytes));
    const focused = () => d.evaluate(() => document.activeElement.id || `mute-${document.activeElement.dataset.channel}`);
    const tabThrough = async (count) => {
      const order = [];
      for (let i = 0; i < count; i++) {
        await d.press('Tab');
        order.push(await focused());
      }
      return order;
    };
    assert.deepEqual(await tabThrough(5), ['open-file', 'paste-text', 'open-text', 'copy-link', 'play']);
    await d.press('Space');
    await messageMatches(d, /^Playing the song in the link\.$/, 'the sound to start');
    const boxes = () => d.evaluate(() => [...document.querySelectorAll('.mutes input')].map((b) => b.checked));
    await d.press('2');
    await d.press('4');
    assert.deepEqual(await boxes(), [false, true, false, true]);
    await d.press('0');
    assert.deepEqual(await boxes(), [false, false, false, false]);
    await d.press('o');
    assert.equal(await d.evaluate(() => document.getElementById('play-once').checked), true);
    await d.press('o');
    await d.press('ArrowRight');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 5, null, '5 s on');
    await d.press('ArrowUp');
    await d.waitFor(() => / · pass 2$/.test(document.getElementById('time').textContent), null, 'the next pass');
    await d.press('ArrowDown');
    await d.waitFor(() => !/pass 2/.test(document.getElementById('time').textContent), null, 'the pass before');
    await d.press('Home');
    await d.waitFor(() => Number(document.getElementById('seek').value) <= 1, null, 'the start');
    await d.press('Space');
    await d.waitFor(() => document.getElementById('play').textContent === 'Play', null, 'paused');
    assert.match(await d.text('#position-note'), /^Paused at 0:0\d of 0:07, pass 1, row \d+$/);
    assert.deepEqual(await tabThrough(7), ['stop', 'play-once', 'mute-0', 'mute-1', 'mute-2', 'mute-3', 'seek']);
    const before = await d.seconds();
    await d.press('ArrowRight');
    await d.press('ArrowRight');
    assert.equal(await d.seconds(), before + 2);
    assert.equal(await d.evaluate(() => document.getElementById('seek').getAttribute('aria-valuetext')), `0:0${before + 2} of 0:07, pass 1`);
    assert.deepEqual(await tabThrough(3), ['pattern', 'passes', 'download']);
    assert.match(await d.text('#key-list'), /Space\s*play \/ pause.*1234\s*mute/s);
    await d.close();
  });

  test(`${browserName}: axe-core finds nothing serious on the player page, playing, or on the embed example; each control is there once`, async () => {
    const d = await open({ viewport: [1280, 900] });
    await go(d, fragmentOfSong(demoBytes));
    await d.click('#play');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 1, null, 'playing');
    // While it plays, the live region hears of passes, not of rows.
    const notes = await d.evaluate(() => new Promise((resolve) => {
      let changes = 0;
      new MutationObserver(() => changes++).observe(document.getElementById('position-note'), { childList: true, characterData: true, subtree: true });
      setTimeout(() => resolve(changes), 2000);
    }));
    assert.ok(notes <= 1, `${notes} announcements in 2 s of playing`);
    assert.deepEqual(await d.axe(), []);
    // Measured as well: text on the playing row 4.5:1, control borders 3:1 against the page.
    const contrasts = await d.evaluate(() => {
      const rgb = (color) => color.match(/[\d.]+/g).slice(0, 3).map(Number);
      const luminance = (c) => {
        const [r, g, b] = c.map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const ratio = (a, b) => {
        const [x, y] = [luminance(rgb(a)), luminance(rgb(b))].sort((p, q) => q - p);
        return (x + 0.05) / (y + 0.05);
      };
      const page = getComputedStyle(document.body).backgroundColor;
      const row = document.querySelector('#pattern tr[aria-current="true"]');
      return {
        playingRow: [...row.children].map((cell) => [cell.className, ratio(getComputedStyle(cell).color, getComputedStyle(cell).backgroundColor)]),
        borders: [...document.querySelectorAll('button, input[type="text"], input[type="number"], fieldset')].map((e) => [e.id || e.tagName, ratio(getComputedStyle(e).borderTopColor, page)]),
      };
    });
    for (const [what, ratio] of contrasts.playingRow) assert.ok(ratio >= 4.5, `${what} on the playing row: ${ratio.toFixed(2)}:1`);
    for (const [what, ratio] of contrasts.borders) assert.ok(ratio >= 3, `the border of ${what}: ${ratio.toFixed(2)}:1`);
    const tree = await d.evaluate(() => ({
      controls: [...document.querySelectorAll('button, input')].filter((e) => !e.hidden).map((e) => e.id || e.dataset.channel),
      scope: [document.getElementById('scope').getAttribute('role'), document.getElementById('scope').getAttribute('aria-label')],
      current: document.querySelectorAll('#pattern [aria-current="true"]').length,
    }));
    assert.equal(new Set(tree.controls).size, tree.controls.length, `each control once: ${tree.controls}`);
    assert.deepEqual(tree.scope, ['img', 'Oscilloscope of the output']);
    assert.equal(tree.current, 1, 'one row marked as playing');
    await d.goto(`${baseUrl()}embed_example.html`);
    await d.waitFor(() => [...document.querySelectorAll('plk-player')].every((p) => p.dataset.ready === 'true'), null, 'the players');
    assert.deepEqual(await d.axe(), []);
    await d.close();
  });

  test(`${browserName}: the embed example: two <plk-player>s, each plays its own song exactly, with mutes of its own`, async () => {
    const d = await open({ viewport: [375, 667] });
    await d.goto(`${baseUrl()}embed_example.html`);
    await d.waitFor(() => [...document.querySelectorAll('plk-player')].every((p) => p.dataset.ready === 'true'), null, 'the players');
    await d.screenshot(`${browserName}-embed-example.png`);
    const songs = [path.join(S.WEB_DIR, 'embed_example.plk'), S.DEMO_SONG];
    const natives = songs.map((song) => S.samplesOfWav(S.nativeRender(song, ['--loops', '1'], S.DEFAULT_LIBM)));
    const barOf = (i) => Number(document.querySelectorAll('plk-player')[i].shadowRoot.querySelector('.seek').value);
    for (const [index, id] of ['from-file', 'inline'].entries()) {
      await d.clickIn(`#${id}`, 'button.play');
      await d.waitFor(barOf, index, `player ${id} playing`);
      await d.waitFor((i) => Number(document.querySelectorAll('plk-player')[i].shadowRoot.querySelector('.seek').value) >= 2, index, `player ${id} at 2 s`);
      await d.clickIn(`#${id}`, 'button.play');
      const captured = await d.captured(index);
      const start = startOfSong(captured, natives[index]);
      const heard = captured.subarray(start);
      assert.ok(heard.length > 1.5 * SR, `${heard.length} samples heard from ${id}`);
      let end = heard.length;
      while (end > 0 && heard[end - 1] === 0) end--;
      assertSame(heard.subarray(0, end), natives[index], `player ${id}`);
    }
    await d.clickIn('#inline', '.mutes label:nth-of-type(4) input');
    assert.deepEqual(await d.evaluate(() => [...document.querySelectorAll('plk-player')].map((p) => p.shadowRoot.querySelectorAll('.mutes input')[3].checked)), [false, true]);
    await d.screenshot(`${browserName}-embed-example-played.png`);
    await d.close();
  });
}
