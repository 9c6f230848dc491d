// The page in a real browser: Debian's chromium, driven by playwright-core,
// loading web/ from a local static server as a visitor would. What the
// worklet played is captured by the page's test hook (?test) and compared
// bit for bit with the native render; screenshots of the page playing go to
// build/web-artifacts (PLK_WEB_ARTIFACTS elsewhere).
//
// CHROMIUM names another browser binary (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import { fragmentOfSong } from '../song_link.js';
import * as S from './support.js';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const ARTIFACTS = process.env.PLK_WEB_ARTIFACTS || path.join(S.ROOT, 'build', 'web-artifacts');
const demoBytes = fs.readFileSync(S.DEMO_SONG);
// The example song against native plk as it runs by default, random songs
// against native plk on glibc's portable libm (support.js says why).
const demoNative = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '3'], S.DEFAULT_LIBM));
const rng = S.randomSource(S.testSeed);

let server;
let baseUrl;
let browser;
const consoleProblems = [];

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
    probe.on('error', reject);
  });
}

async function waitForServer(url) {
  for (let i = 0; i < 100; i++) {
    try {
      const response = await fetch(url);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the static server at ${url} did not answer`);
}

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const port = await freePort();
  server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', S.WEB_DIR], {
    stdio: 'ignore',
  });
  baseUrl = `http://127.0.0.1:${port}/`;
  await waitForServer(baseUrl);
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
  // Chromium's sandbox cannot start as root (CI containers); nowhere else is it turned off.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
});

// A page of the player with the test hook, every console error and
// uncaught exception noted.
async function openPage(fragment = '') {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: baseUrl });
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') consoleProblems.push(`${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => consoleProblems.push(`uncaught: ${error.message}`));
  await page.goto(`${baseUrl}?test${fragment ? '#' + fragment : ''}`);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

const shown = (page) => page.evaluate(() => window.plkTest.shown());

async function waitForPosition(page, samples) {
  await page.waitForFunction((n) => window.plkTest.shown().position >= n, samples, { timeout: 20000 });
}

async function takeRecording(page) {
  const recording = await page.evaluate(() => window.plkTest.takeRecording());
  return { ...recording, samples: Int16Array.from(recording.samples) };
}

function assertSame(ours, native, what) {
  assert.ok(ours.length > 0, `${what}: nothing recorded`);
  assert.ok(ours.length <= native.length, `${what}: ${ours.length} samples recorded, ${native.length} rendered`);
  for (let i = 0; i < ours.length; i++) {
    if (ours[i] !== native[i]) assert.fail(`${what}: sample ${i}: browser ${ours[i]}, native ${native[i]}`);
  }
}

async function patternLines(page) {
  return page.$$eval('#pattern .row', (rows) => rows.map((row) => [...row.children].map((cell) => cell.textContent).join(' | ')));
}

function dumpLines(songPath) {
  return S.runPlk(['dump', songPath]).stdout.toString().split('\n').filter((line) => /^\d\d /.test(line));
}

// The highlighted row, and whether it lies inside the pattern view.
async function playingRow(page) {
  return page.evaluate(() => {
    const row = document.querySelector('#pattern .row.playing');
    if (!row) return null;
    const view = document.getElementById('pattern');
    const top = row.offsetTop; // the view is the rows' offset parent
    const visible = top >= view.scrollTop && top + row.offsetHeight <= view.scrollTop + view.clientHeight;
    return { row: Number(row.firstChild.textContent), visible };
  });
}

describe('the player page in chromium', () => {
  test('a song from its link: the pattern, the row following the sound, the samples of plk render', async () => {
    const page = await openPage(fragmentOfSong(demoBytes));
    assert.equal(await page.textContent('#song-title'), 'Song from the link');
    assert.match(await page.textContent('#song-info'), /one pass 0:07\.680 \(338688 samples\)/);
    assert.deepEqual(await patternLines(page), dumpLines(S.DEMO_SONG));
    assert.equal(await page.textContent('#time'), '0:00.000 / 0:07.680');

    await page.evaluate(() => window.plkTest.startRecording());
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Pause');
    const rows = [];
    for (const at of [1.2, 2.6, 4.2]) {
      await waitForPosition(page, at * 44100);
      await page.waitForTimeout(300);
      rows.push(await playingRow(page));
    }
    for (const row of rows) assert.ok(row && row.visible, `highlighted row in view: ${JSON.stringify(rows)}`);
    assert.ok(rows[0].row < rows[1].row && rows[1].row < rows[2].row, `the highlight moves on: ${JSON.stringify(rows)}`);
    assert.ok(rows[2].row >= 30, `row ${rows[2].row} after 4 s at speed 6`);
    await page.screenshot({ path: path.join(ARTIFACTS, 'playing-from-link.png'), fullPage: true });

    const recording = await takeRecording(page);
    assert.equal(recording.start, 0);
    assert.ok(recording.samples.length > 4 * 44100, `${recording.samples.length} samples recorded`);
    assertSame(recording.samples, demoNative, 'played from the link');
    await page.context().close();
  });

  test('seeking with the position bar, and mutes while playing', async () => {
    const page = await openPage(fragmentOfSong(demoBytes));
    await page.evaluate(() => window.plkTest.startRecording());
    await page.click('#play');
    await waitForPosition(page, 0.5 * 44100);
    // The bar seeks; the sound goes on from that sample exactly.
    await page.locator('#seek').fill('250000');
    await page.waitForTimeout(800);
    const sought = await takeRecording(page);
    const seek = sought.events.find((e) => e.type === 'seek');
    assert.equal(seek.position, 250000);
    assertSame(sought.samples.subarray(0, seek.at), demoNative, 'before the seek');
    assertSame(sought.samples.subarray(seek.at), demoNative.subarray(250000), 'after the seek');
    const time = await page.textContent('#time');
    assert.match(time, /^0:0[5-7]\.\d{3} \/ 0:07\.680$/, time);

    // Drums muted, then Stop and Play: the samples of plk render --mute Drums.
    await page.check('.mutes input[data-channel="3"]');
    await page.click('#stop');
    await page.waitForFunction(() => document.getElementById('time').textContent.startsWith('0:00.000'));
    await takeRecording(page);
    await page.click('#play');
    await waitForPosition(page, 1.0 * 44100);
    const muted = await takeRecording(page);
    assert.deepEqual(muted.events, []);
    const mutedNative = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '1', '--mute', 'Drums'], S.DEFAULT_LIBM));
    assertSame(muted.samples, mutedNative.subarray(muted.start), 'Drums muted');

    // B muted while playing takes effect at a quantum's first sample: the
    // samples of a player muted at that sample. (A muted voice stands
    // still, so from here on no render from the start has these samples.)
    await page.check('.mutes input[data-channel="1"]');
    await page.waitForTimeout(500);
    const toggled = await takeRecording(page);
    const [event] = toggled.events;
    assert.deepEqual({ ...event, at: 0 }, { type: 'mute', channel: 1, muted: true, at: 0 });
    assert.equal(event.at % 128, 0, 'between quanta');
    const player = S.newInstance().open(demoBytes).player;
    player.setMute(3, true);
    player.seek(toggled.start);
    const beforeMute = player.render(event.at);
    player.setMute(1, true);
    const afterMute = player.render(toggled.samples.length - event.at);
    assertSame(toggled.samples, Int16Array.from([...beforeMute, ...afterMute]), 'B muted while playing');
    player.release();
    await page.screenshot({ path: path.join(ARTIFACTS, 'muted-b-and-drums.png'), fullPage: true });
    await page.context().close();
  });

  test('a song from a file, then bad files and text: a message, and the song plays on', async () => {
    const page = await openPage();
    assert.match(await page.textContent('#message'), /Open a song/);
    const song = S.randomSong(rng, { speedAtStart: 3, speedChanges: 2 });
    await page.setInputFiles('#file-input', { name: 'random.plk', mimeType: 'text/plain', buffer: song.bytes });
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'random');
    assert.deepEqual(await patternLines(page), dumpLines(song.path));
    await page.evaluate(() => window.plkTest.startRecording());
    await page.click('#play');
    await waitForPosition(page, 44100);
    await page.screenshot({ path: path.join(ARTIFACTS, 'playing-from-file.png'), fullPage: true });

    const bad = [
      { file: { name: 'empty.plk', mimeType: 'text/plain', buffer: Buffer.alloc(0) }, message: /Cannot open "empty\.plk": it is empty\. The previous song is still loaded\./ },
      { file: { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('shopping list: eggs\n') }, message: /Cannot open "notes\.txt": no song data found \(not a plonkbox 2 song\)/ },
      { file: { name: 'cut.plk', mimeType: 'text/plain', buffer: song.bytes.subarray(0, 80) }, message: /Cannot open "cut\.plk": the song data is cut short or corrupt/ },
    ];
    for (const { file, message } of bad) {
      await page.setInputFiles('#file-input', file);
      await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('message').textContent), message.source);
      assert.equal(await page.getAttribute('#message', 'class'), 'error');
      assert.equal(await page.textContent('#song-title'), 'random', 'the previous song stays');
    }
    await page.fill('#paste-text', 'eNo-this-is-not-zlib');
    await page.click('#paste-form button');
    await page.waitForFunction(() => /Cannot open the pasted text: the song data is cut short or corrupt/.test(document.getElementById('message').textContent));
    await page.screenshot({ path: path.join(ARTIFACTS, 'bad-input-message.png'), fullPage: true });

    const before = (await shown(page)).position;
    await page.waitForTimeout(400);
    assert.ok((await shown(page)).position > before, 'still playing');
    const recording = await takeRecording(page);
    assertSame(recording.samples, S.samplesOfWav(S.nativeRender(song.path, ['--samples', String(recording.samples.length + 10)])), 'the file song, through the bad input');

    // A good song's text pasted while one plays: it plays from its start at once.
    await page.fill('#paste-text', demoBytes.toString('latin1'));
    await page.click('#paste-form button');
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'Pasted song');
    assert.equal(await page.textContent('#message'), 'Playing the pasted text.');
    await page.waitForTimeout(600);
    const pasted = await takeRecording(page);
    assert.equal(pasted.start, 0);
    assertSame(pasted.samples, demoNative, 'the pasted song');
    await page.context().close();
  });

  test('drag and drop, paste, the keyboard, and play once', async () => {
    const page = await openPage();
    const song = S.randomSong(rng, { speedAtStart: 1 });
    // A file dropped anywhere on the page.
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'dropped.plk', { type: 'text/plain' }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, song.bytes.toString('latin1'));
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'dropped');
    assert.deepEqual(await patternLines(page), dumpLines(song.path));
    assert.equal((await shown(page)).sampleRate, null, 'no audio context before Play');

    // Every control is reached with the Tab key, the file picker first.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'file-input');
    const order = [];
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.channel));
    }
    assert.deepEqual(order, ['paste-text', 'open-text', 'copy-link', 'play', 'stop', 'play-once', '0', '1', '2', '3', 'seek', 'pattern', 'passes', 'download']);

    // Play once, started with the space bar: the pass, to its last sample.
    await page.check('#play-once');
    await page.focus('#pattern');
    await page.evaluate(() => window.plkTest.startRecording());
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.plkTest.shown().playing);
    await page.waitForFunction(() => window.plkTest.shown().finished, null, { timeout: 20000 });
    assert.equal(await page.textContent('#play'), 'Play');
    assert.equal((await shown(page)).sampleRate, 44100, 'the context runs at the engine rate');
    const once = await takeRecording(page);
    const native = S.samplesOfWav(S.nativeRender(song.path, ['--loops', '1']));
    assert.equal(once.samples.length, native.length, 'exactly one pass');
    assertSame(once.samples, native, 'play once');

    // Song text pasted anywhere but a text field.
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.setData('text/plain', text);
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    }, demoBytes.toString('latin1'));
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'Pasted song');
    assert.deepEqual(await patternLines(page), dumpLines(S.DEMO_SONG));
    await page.context().close();
  });

  test('a song whose clock stops: its short passes as a WAV, and a WAV past the stop refused', async () => {
    const page = await openPage();
    // Speed 0 from row 0: its first tick moves a row a sample, so passes of
    // 64 samples end until the tick is over; then the clock stands still.
    const song = S.randomSong(rng, { speedAtStart: 0 });
    await page.setInputFiles('#file-input', { name: 'stops.plk', mimeType: 'text/plain', buffer: song.bytes });
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'stops');
    assert.match(await page.textContent('#song-info'), /its clock stops at 0:00\.020, then it holds its sound/);
    await page.fill('#passes', '3');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.ok(fs.readFileSync(await download.path()).equals(S.nativeRender(song.path, ['--loops', '3'])), 'the same WAV bytes');

    await page.fill('#passes', '20');
    await page.click('#download');
    await page.waitForFunction(() => /^No WAV/.test(document.getElementById('message').textContent));
    assert.match(await page.textContent('#message'), /^No WAV: the song sets speed 0 and its clock stops before 20 passes end/);
    assert.equal(S.runPlk(['render', song.path, '-', '--loops', '20']).status, 1, 'plk render refuses it too');
    await page.context().close();
  });

  test('download WAV gives the bytes of plk render; copy link gives a link that opens the song', async () => {
    const page = await openPage();
    const song = S.randomSong(rng, { speedAtStart: 5, breaks: 1 });
    await page.setInputFiles('#file-input', { name: 'tune.plk', mimeType: 'text/plain', buffer: song.bytes });
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'tune');
    await page.check('.mutes input[data-channel="0"]');
    await page.check('.mutes input[data-channel="2"]');
    await page.fill('#passes', '2');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.equal(download.suggestedFilename(), 'tune.wav');
    const wav = fs.readFileSync(await download.path());
    const native = S.nativeRender(song.path, ['--loops', '2', '--mute', 'A,Bass']);
    assert.equal(wav.length, native.length);
    assert.ok(wav.equals(native), 'the same WAV bytes');

    await page.click('#copy-link');
    await page.waitForFunction(() => /Link copied/.test(document.getElementById('message').textContent));
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(link, `${baseUrl}#${fragmentOfSong(song.bytes)}`);
    assert.equal(await page.evaluate(() => location.href), link);
    const linked = await openPage(fragmentOfSong(song.bytes));
    assert.deepEqual(await patternLines(linked), dumpLines(song.path));
    await linked.context().close();
    await page.context().close();
  });

  test('nothing was written to the console', () => {
    assert.deepEqual(consoleProblems, []);
  });
});
