// The page in Debian's firefox-esr, driven by puppeteer-core over WebDriver
// BiDi, with the cases every browser runs (player_page_cases.js). Firefox
// plays only with a sound server: the test starts its own PulseAudio with a
// null sink (its own XDG_RUNTIME_DIR and HOME, so nothing of the machine's
// sound is touched) and hands it to the browser.
//
// FIREFOX names another browser binary (default /usr/bin/firefox-esr).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import puppeteer from 'puppeteer-core';

import { driverOf, instrumentPage, startServer } from './page_support.js';
import { playerPageCases } from './player_page_cases.js';

const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

let server;
let browser;
let sound;
const pageErrors = [];

// A PulseAudio server of our own with a null sink: { env, stop() }.
async function startSoundServer() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'plk-firefox-home-'));
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'plk-firefox-run-'));
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: path.join(home, '.config') };
  const server = spawn('pulseaudio', [
    '--daemonize=no', '-n', '--exit-idle-time=-1', '--disable-shm=true',
    '--load=module-null-sink sink_name=plk_test_sink',
    '--load=module-native-protocol-unix',
  ], { env, stdio: 'ignore' });
  const socket = path.join(runtime, 'pulse', 'native');
  for (let i = 0; i < 100 && !fs.existsSync(socket); i++) await new Promise((resolve) => setTimeout(resolve, 100));
  const stop = () => {
    server.kill();
    fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(runtime, { recursive: true, force: true });
  };
  if (!fs.existsSync(socket)) {
    stop();
    throw new Error('PulseAudio did not start (scripts/setup.sh installs it)');
  }
  return { env: { ...env, PULSE_SERVER: `unix:${socket}` }, stop };
}

function launchFirefox() {
  return puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: FIREFOX,
    headless: true,
    env: sound.env,
    // A hang guard: no call of these tests takes more than a few seconds.
    protocolTimeout: 20000,
  });
}

// Firefox ESR's content process, starting an AudioWorklet on a machine whose
// cores are all busy, now and then stops for good in a futex wait (the page
// before this test's instruments did the same: a page that only plays, on
// two cores kept busy, hangs once in about thirty starts). Then every call
// to the browser times out. A case that meets that hang runs once more in a
// new browser; a second hang, or any other failure, fails it.
// A hung browser may not answer its close either: it is then ended (the
// process this test started, by its id).
async function closeFirefox() {
  const child = browser.process();
  await Promise.race([browser.close().catch(() => {}), new Promise((resolve) => setTimeout(resolve, 5000))]);
  if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

const HANG = /timed out\. Increase the 'protocolTimeout'/;
function onceMoreAfterHang(body) {
  return async () => {
    try {
      await body();
    } catch (error) {
      if (!HANG.test(String(error && error.message))) throw error;
      console.log(`firefox hung (${error.message.replace(/\. Increase.*/s, '')}); the case runs once more in a new browser`);
      await closeFirefox();
      browser = await launchFirefox();
      await body();
    }
  };
}

before(async () => {
  server = await startServer();
  sound = await startSoundServer();
  browser = await launchFirefox();
});

after(async () => {
  if (browser) await closeFirefox();
  if (sound) sound.stop();
  if (server) server.close();
});

async function open({ viewport = [1280, 900], scale = 1, stubs = {} } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: viewport[0], height: viewport[1], deviceScaleFactor: scale });
  await page.evaluateOnNewDocument(instrumentPage, stubs);
  page.on('pageerror', (error) => pageErrors.push(`uncaught: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn') pageErrors.push(`${message.type()}: ${message.text()}`);
  });
  return driverOf(page, 'puppeteer');
}

describe('the player page in firefox', () => {
  playerPageCases('firefox', open, () => server.url, onceMoreAfterHang);

  test('firefox: nothing was written to the console, no uncaught error', () => {
    assert.deepEqual(pageErrors, []);
  });
});
