// What the browser tests share, whichever browser drives the page: the
// static server, the instruments put into the page before it runs (what
// reaches the audio destination, and the WAV a download link hands over),
// and one small driver over playwright's and puppeteer's pages so that the
// same cases run in chromium and in firefox.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import * as S from './support.js';

export const ARTIFACTS = process.env.PLK_WEB_ARTIFACTS || path.join(S.ROOT, 'build', 'web-artifacts');
const AXE = path.join(S.WEB_DIR, 'node_modules', 'axe-core', 'axe.min.js');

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

// web/ served as a visitor reaches it: { url, close() }.
export async function startServer() {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', S.WEB_DIR], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(url)).ok) return { url, close: () => server.kill() };
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  server.kill();
  throw new Error(`the static server at ${url} did not answer`);
}

// Runs in the page before its scripts. Every node connected to an audio
// context's destination is also connected to a recording AudioWorkletNode,
// which hands each quantum it hears to the page (window.testCapture); a
// download link's blob is kept (window.testDownloads) as well as followed.
// `stubs.neverStartingSound` makes resume() of every context wait for ever,
// as a context without a device does.
export function instrumentPage(stubs) {
  // Documents without audio (the browser's first blank page) have nothing to instrument.
  if (!window.AudioContext || !window.AudioWorkletNode) return;
  // Quanta go to the page in batches (a message a quantum would keep a
  // loaded machine's main thread busy), and on request the batch so far.
  const RECORDER = `registerProcessor('test-recorder', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.batch = new Float32Array(128 * 64);
      this.filled = 0;
      this.port.onmessage = () => this.send();
    }
    send() {
      this.port.postMessage(this.batch.slice(0, this.filled));
      this.filled = 0;
    }
    process(inputs) {
      const channel = inputs[0] && inputs[0][0];
      if (channel) this.batch.set(channel, this.filled);
      else this.batch.fill(0, this.filled, this.filled + 128);
      this.filled += 128;
      if (this.filled === this.batch.length) this.send();
      return true;
    }
  });`;
  const connect = AudioNode.prototype.connect;
  const streams = [];
  const recorders = new Map();
  window.testCapture = { streams };
  const Base = window.AudioContext;
  function startRecorder(context) {
    const url = URL.createObjectURL(new Blob([RECORDER], { type: 'text/javascript' }));
    const entry = { node: null };
    const worklet = context.audioWorklet;
    const addModule = worklet.addModule.bind(worklet);
    entry.ready = addModule(url).then(() => {
      const node = new BaseNode(context, 'test-recorder', { numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit' });
      const chunks = [];
      streams.push(chunks);
      let flushed = null;
      node.port.onmessage = (event) => {
        chunks.push(event.data);
        if (flushed) flushed();
      };
      // Resolves when the batch so far has arrived.
      chunks.flush = () => new Promise((resolve) => {
        flushed = () => {
          flushed = null;
          resolve();
        };
        node.port.postMessage('flush');
      });
      connect.call(node, context.destination);
      entry.node = node;
      return node;
    });
    recorders.set(context, entry);
    // The page's modules load only once the recorder is there, so that it
    // is connected before the page's first sound.
    worklet.addModule = (...args) => Promise.all([addModule(...args), entry.ready]).then(() => undefined);
  }
  window.AudioContext = class extends Base {
    constructor(...args) {
      super(...args);
      startRecorder(this);
      if (stubs.neverStartingSound) {
        Object.defineProperty(this, 'state', { get: () => 'suspended' });
        this.resume = () => new Promise(() => {});
        super.suspend();
      }
    }
  };
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    const entry = target instanceof AudioDestinationNode ? recorders.get(target.context) : null;
    if (entry && this !== entry.node) {
      if (entry.node) connect.call(this, entry.node);
      else entry.ready.then((node) => connect.call(this, node));
    }
    return result;
  };
  // Every worklet node the page makes, the recorders aside.
  window.testNodes = [];
  const BaseNode = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends BaseNode {
    constructor(context, name, options) {
      super(context, name, options);
      if (name !== 'test-recorder') window.testNodes.push(this);
    }
  };
  window.testDownloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download && this.href.startsWith('blob:')) {
      const name = this.download;
      window.testDownloads.push(fetch(this.href).then((r) => r.arrayBuffer()).then((b) => ({ name, bytes: new Uint8Array(b) })));
    }
    return click.call(this);
  };
}

// In the page: the samples of the `index`th captured context as base64 of
// 16-bit little-endian samples (every sample is a whole number / 32768).
async function capturedBase64(index) {
  const chunks = window.testCapture.streams[index] || [];
  if (chunks.flush) await chunks.flush();
  const samples = new Int16Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    for (let i = 0; i < chunk.length; i++) samples[at++] = Math.round(chunk[i] * 32768);
  }
  const bytes = new Uint8Array(samples.buffer, 0, at * 2);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

async function lastDownloadBase64() {
  const { name, bytes } = await window.testDownloads[window.testDownloads.length - 1];
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { name, base64: btoa(text) };
}

// The same calls over a playwright or a puppeteer page.
export function driverOf(page, kind) {
  const d = {
    page,
    kind,
    goto: (url) => page.goto(url),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    click: (selector) => page.click(selector),
    // Key names as playwright spells them (puppeteer calls Space " ").
    press: (key) => page.keyboard.press(kind === 'puppeteer' && key === 'Space' ? ' ' : key),
    screenshot: (file) => page.screenshot({ path: path.join(ARTIFACTS, file), fullPage: true }),
    text: (selector) => page.evaluate((s) => document.querySelector(s).textContent, selector),
    async upload(selector, name, bytes) {
      if (kind === 'playwright') return page.setInputFiles(selector, { name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
      const file = path.join(S.tempPath(''), name);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, bytes);
      return (await page.$(selector)).uploadFile(file);
    },
    // Text pasted as a person does: put on the clipboard (from a click, as
    // browsers ask), then Ctrl+V with the focus on the page.
    async paste(text) {
      await page.evaluate((t) => {
        const button = document.createElement('button');
        button.id = 'test-clipboard';
        button.textContent = 'copy';
        button.onclick = () => navigator.clipboard.writeText(t).then(() => {
          button.dataset.done = 'true';
        });
        document.body.append(button);
      }, text);
      await page.click('#test-clipboard');
      await d.waitFor(() => document.getElementById('test-clipboard').dataset.done === 'true', null, 'the clipboard');
      await page.evaluate(() => {
        document.getElementById('test-clipboard').remove();
        document.activeElement.blur();
      });
      if (kind === 'playwright') return page.keyboard.press('Control+V');
      await page.keyboard.down('Control');
      await page.keyboard.press('v');
      return page.keyboard.up('Control');
    },
    // A click on `selector` inside the shadow root of the element `host`.
    clickIn: (host, selector) => (kind === 'playwright' ? page.locator(host).locator(selector).click() : page.click(`${host} >>> ${selector}`)),
    // axe-core's serious and critical findings on the page, as lines.
    async axe() {
      await page.addScriptTag({ path: AXE });
      const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
      return result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    },
    // Polls fn(arg) in the page until it is true; fails with `what`.
    async waitFor(fn, arg, what, timeoutMs = 20000) {
      const until = Date.now() + timeoutMs;
      for (;;) {
        const value = await page.evaluate(fn, arg);
        if (value) return value;
        if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    async captured(index = 0) {
      const base64 = await page.evaluate(capturedBase64, index);
      const buffer = Buffer.from(base64, 'base64');
      return new Int16Array(buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.length));
    },
    async lastDownload() {
      const { name, base64 } = await page.evaluate(lastDownloadBase64);
      return { name, bytes: Buffer.from(base64, 'base64') };
    },
    // The position the seek bar shows, in seconds.
    seconds: () => page.evaluate(() => Number(document.getElementById('seek').value)),
    close: () => (kind === 'playwright' ? page.context().close() : page.close()),
  };
  return d;
}

// ---- comparing what was heard --------------------------------------------------

export function firstNonZero(samples, from = 0) {
  for (let i = from; i < samples.length; i++) if (samples[i] !== 0) return i;
  return -1;
}

// Where the captured stream starts the native render: the capture holds
// silence until Play, then the song from its first sample.
export function startOfSong(captured, native) {
  const n = firstNonZero(native);
  const c = firstNonZero(captured);
  if (n < 0 || c < 0) throw new Error('no sound captured');
  if (c < n) throw new Error(`sound at captured sample ${c}, before the song's first sound at ${n}`);
  return c - n;
}

// The first index at which `a` and `b` differ, or the shorter length.
export function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return n;
}
