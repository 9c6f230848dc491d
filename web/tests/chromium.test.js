// The page in Debian's chromium, driven by playwright-core, loading web/
// from a local static server as a visitor would: the cases every browser
// runs (player_page_cases.js), and here besides bad input while a song
// plays, a mute while playing, drag and drop, and the real download of a
// WAV. What the page
// plays is taken from the audio destination by an instrumented context
// (page_support.js). Screenshots go to build/web-artifacts
// (PLK_WEB_ARTIFACTS elsewhere).
//
// CHROMIUM names another browser binary (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import { fragmentOfSong } from '../song_link.js';
import * as S from './support.js';
import { driverOf, firstDifference, instrumentPage, startOfSong, startServer } from './page_support.js';
import { dumpLines, patternLines, playerPageCases } from './player_page_cases.js';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SR = 44100;
const demoBytes = fs.readFileSync(S.DEMO_SONG);
const rng = S.randomSource(S.testSeed + 2);

let server;
let browser;
const consoleProblems = [];

before(async () => {
  server = await startServer();
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
  // Chromium's sandbox cannot start as root (CI containers); nowhere else is it turned off.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function open({ viewport = [1280, 900], scale = 1, stubs = {} } = {}) {
  const context = await browser.newContext({ viewport: { width: viewport[0], height: viewport[1] }, deviceScaleFactor: scale, acceptDownloads: true });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await context.addInitScript(instrumentPage, stubs);
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') consoleProblems.push(`${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => consoleProblems.push(`uncaught: ${error.message}`));
  return driverOf(page, 'playwright');
}

async function openPlayer(fragment = '', options = {}) {
  const d = await open(options);
  await d.goto(`${server.url}${fragment ? '#' + fragment : ''}`);
  await d.page.waitForSelector('body[data-ready="true"]');
  return d;
}

function assertSame(ours, native, what) {
  assert.ok(ours.length > 0, `${what}: nothing captured`);
  const at = firstDifference(ours, native);
  if (at < Math.min(ours.length, native.length)) assert.fail(`${what}: sample ${at}: browser ${ours[at]}, native ${native[at]}`);
}

describe('the player page in chromium', () => {
  playerPageCases('chromium', open, () => server.url);

  test('chromium: bad files and text while a song plays: a message, and the song plays on', async () => {
    const d = await openPlayer();
    const page = d.page;
    assert.match(await page.textContent('#message'), /Open a song/);
    const song = S.randomSong(rng, { speedAtStart: 3, speedChanges: 2 });
    await page.setInputFiles('#file-input', { name: 'random.plk', mimeType: 'text/plain', buffer: song.bytes });
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'random');
    await page.click('#play');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 1, null, 'playing');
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
    await d.screenshot('chromium-bad-input-message.png');
    const at = await d.seconds();
    await d.waitFor((s) => Number(document.getElementById('seek').value) > s, at, 'still playing');
    const captured = await d.captured();
    const native = S.samplesOfWav(S.nativeRender(song.path, ['--samples', String(20 * SR)]));
    const start = startOfSong(captured, native);
    assertSame(captured.subarray(start), native, 'the file song, through the bad input');

    // A good song's text pasted while one plays: it plays from its start at once.
    await page.fill('#paste-text', demoBytes.toString('latin1'));
    await page.click('#paste-form button');
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'Pasted song');
    assert.equal(await page.textContent('#message'), 'Playing the pasted text.');
    await d.close();
  });

  test('chromium: B muted while playing takes effect between quanta, the samples of a player muted there', async () => {
    const d = await openPlayer(fragmentOfSong(demoBytes));
    await d.click('#play');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 1, null, '1 s played');
    await d.click('.mutes input[data-channel="1"]');
    await d.waitFor(() => Number(document.getElementById('seek').value) >= 2, null, '2 s played');
    const captured = await d.captured();
    const native = S.samplesOfWav(S.nativeRender(S.DEMO_SONG, ['--loops', '1'], S.DEFAULT_LIBM));
    const start = startOfSong(captured, native);
    const heard = captured.subarray(start);
    const cut = firstDifference(heard, native);
    // A muted voice stands still, so from the mute on no render from the
    // start has these samples: a player muted at the quantum's first sample.
    let matched = false;
    for (let at = cut - (cut % 128); at > cut - 128 * 4 && !matched; at -= 128) {
      const player = S.newInstance().open(demoBytes).player;
      player.seek(at);
      player.setMute(1, true);
      const rest = player.render(heard.length - at);
      player.release();
      matched = firstDifference(heard.subarray(at), rest) === heard.length - at;
    }
    assert.ok(matched, `the samples after the mute near sample ${cut}`);
    await d.screenshot('chromium-muted-b.png');
    await d.close();
  });

  test('chromium: drag and drop, with no context before Play, and the outline held over children', async () => {
    const d = await openPlayer();
    const page = d.page;
    const song = S.randomSong(rng, { speedAtStart: 1 });
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      const over = (type, target) => target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      over('dragenter', document.body);
      over('dragenter', document.getElementById('song-title'));
      over('dragleave', document.body);
      window.outlineHeld = document.body.classList.contains('dropping');
    });
    assert.equal(await page.evaluate(() => window.outlineHeld), true, 'the outline stays over a child');
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'dropped.plk', { type: 'text/plain' }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, song.bytes.toString('latin1'));
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'dropped');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dropping')), false);
    assert.deepEqual(await patternLines(d), dumpLines(song.path));
    assert.equal(await page.evaluate(() => window.testCapture.streams.length), 0, 'no audio context before Play');
    await d.close();
  });

  test('chromium: a song whose clock stops: its short passes as a WAV, and a WAV past the stop refused', async () => {
    const d = await openPlayer();
    const page = d.page;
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
    await d.close();
  });

  test('chromium: the downloaded WAV is plk render; Copy link puts a link that opens the song on the clipboard', async () => {
    // Opened from another song's link first: the address bar moves on to the file's song.
    const d = await openPlayer(fragmentOfSong(demoBytes));
    const page = d.page;
    const song = S.randomSong(rng, { speedAtStart: 5, breaks: 1 });
    await page.setInputFiles('#file-input', { name: 'tune.plk', mimeType: 'text/plain', buffer: song.bytes });
    await page.waitForFunction(() => document.getElementById('song-title').textContent === 'tune');
    const link = `${server.url}#${fragmentOfSong(Buffer.from(song.bytes.toString('latin1').trim(), 'latin1'))}`;
    assert.equal(await page.evaluate(() => location.href), link, 'the address bar follows the file');
    await page.check('.mutes input[data-channel="0"]');
    await page.check('.mutes input[data-channel="2"]');
    await page.fill('#passes', '2');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.equal(download.suggestedFilename(), 'tune.wav');
    assert.ok(fs.readFileSync(await download.path()).equals(S.nativeRender(song.path, ['--loops', '2', '--mute', 'A,Bass'])), 'the same WAV bytes');
    await page.click('#copy-link');
    await page.waitForFunction(() => /Link copied/.test(document.getElementById('message').textContent));
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
    await d.close();
  });

  test('chromium: 5 MB of words pasted around a song: the link holds the song alone and opens it', async () => {
    const d = await openPlayer();
    const song = S.randomSong(rng, { speedAtStart: 4 });
    const words = 'la '.repeat(850000);
    await d.page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.setData('text/plain', text);
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    }, `${words}\n${song.bytes.toString('latin1').trim()}\n${words}`);
    await d.page.waitForFunction(() => document.getElementById('song-title').textContent === 'Pasted song');
    await d.click('#copy-link');
    await d.page.waitForFunction(() => /Link copied/.test(document.getElementById('message').textContent));
    const link = await d.page.evaluate(() => navigator.clipboard.readText());
    assert.equal(link, `${server.url}#${fragmentOfSong(Buffer.from(song.bytes.toString('latin1').trim(), 'latin1'))}`);
    const linked = await openPlayer(link.slice(link.indexOf('#') + 1));
    assert.deepEqual(await patternLines(linked), dumpLines(song.path));
    await linked.close();
    await d.close();
  });

  test('chromium: nothing was written to the console', () => {
    assert.deepEqual(consoleProblems, []);
  });
});
