// The player page: opens songs (file, drop, paste, link), drives the
// worklet that plays them, and shows the pattern, the position and the
// output. The page keeps its own instance of the module for what it shows
// before and beside playback: decoding (so that bad input is refused here,
// with its message, while the previous song plays on), the pattern, the
// lengths and the WAV download.
import { CHANNEL_NAMES, PassEnding, PlkModule, SAMPLE_RATE, Status } from './plk_module.js';
import { formatCell, formatRowNumber } from './pattern_text.js';
import { fragmentOfSong, songOfFragment } from './song_link.js';
import { wavOfPasses } from './song_wav.js';

// A song file is a few hundred bytes; anything this large is not one, and
// would only take the page's memory.
const MAX_SONG_FILE_BYTES = 16 * 1024 * 1024;
const testing = new URLSearchParams(location.search).has('test');

const $ = (id) => document.getElementById(id);
const ui = {
  fileInput: $('file-input'),
  pasteForm: $('paste-form'),
  pasteText: $('paste-text'),
  copyLink: $('copy-link'),
  message: $('message'),
  title: $('song-title'),
  info: $('song-info'),
  play: $('play'),
  stop: $('stop'),
  playOnce: $('play-once'),
  mutes: [...document.querySelectorAll('.mutes input')],
  seek: $('seek'),
  time: $('time'),
  pattern: $('pattern'),
  scope: $('scope'),
  wavForm: $('wav-form'),
  passes: $('passes'),
  download: $('download'),
};

const state = {
  plk: null,          // the page's module instance
  module: null,       // the compiled module, shared with the worklet
  context: null,
  node: null,
  analyser: null,
  song: null,         // { bytes, name, info (a page-side player), passEnds: [] }
  playing: false,
  finished: false,
  audioReady: null,   // the promise of the audio graph, from the first Play
  pending: [],        // messages for the worklet before it exists
  reports: [],        // the worklet's status reports, oldest first
  shown: { position: 0, row: -1, patternEnds: 0 },
  seeking: false,
  rowElements: [],
  waiters: [],        // test hook: resolvers for the next recording
};

// ---- messages ---------------------------------------------------------------

function say(text, isError = false) {
  ui.message.textContent = text;
  ui.message.classList.toggle('error', isError);
}

// ---- time ---------------------------------------------------------------------

function formatTime(samples) {
  const ms = Math.floor((samples * 1000) / SAMPLE_RATE);
  const minutes = Math.floor(ms / 60000);
  const seconds = Math.floor((ms % 60000) / 1000);
  return `${minutes}:${String(seconds).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}`;
}

// ---- the audio path -----------------------------------------------------------

async function startAudio() {
  const response = await fetch('dist/plk.wasm');
  if (!response.ok) throw new Error(`the player module did not load (${response.status}); build it with scripts/serve-web.sh`);
  state.module = await WebAssembly.compile(await response.arrayBuffer());
  state.plk = await PlkModule.fromModule(state.module);
}

// The audio context and the worklet are made on the first Play: a browser
// lets sound start only from a person's action (and warns of a context made
// before one). Messages for the worklet wait until it is there.
function ensureAudio() {
  if (!state.audioReady) state.audioReady = startAudioGraph();
  return state.audioReady;
}

async function startAudioGraph() {
  const context = new AudioContext({ sampleRate: SAMPLE_RATE });
  state.context = context;
  await context.audioWorklet.addModule('plk_worklet.js');
  const node = new AudioWorkletNode(context, 'plk-player', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    processorOptions: { module: state.module, recordingAllowed: testing },
  });
  const analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  node.connect(analyser);
  analyser.connect(context.destination);
  node.port.onmessage = (event) => onWorkletMessage(event.data);
  node.onprocessorerror = () => say('The audio thread stopped; reload the page to play again.', true);
  state.node = node;
  state.analyser = analyser;
  if (state.song) node.port.postMessage(loadMessage());
  for (const message of state.pending.splice(0)) node.port.postMessage(message);
}

function send(message) {
  if (state.node) state.node.port.postMessage(message);
  else state.pending.push(message);
}

function loadMessage() {
  return {
    type: 'load',
    bytes: state.song.bytes.slice().buffer,
    mutes: ui.mutes.map((box) => box.checked),
    playOnce: ui.playOnce.checked,
  };
}

function onWorkletMessage(message) {
  switch (message.type) {
    case 'status':
      state.reports.push(message);
      if (state.reports.length > 256) state.reports.splice(0, state.reports.length - 256);
      break;
    case 'finished':
      state.finished = true;
      setPlaying(false);
      break;
    case 'error':
      say(message.message, true);
      break;
    case 'recording':
      for (const resolve of state.waiters.splice(0)) resolve(message);
      break;
  }
}

// ---- opening songs --------------------------------------------------------

// Where a song came from: `label` for messages, `title` to show, `stem` for
// the WAV's file name.
function fromFile(name) {
  const stem = name.replace(/\.plk$/i, '') || 'song';
  return { label: `"${name}"`, title: stem, stem };
}
const FROM_LINK = { label: 'the song in the link', title: 'Song from the link', stem: 'song' };
const FROM_PASTE = { label: 'the pasted text', title: 'Pasted song', stem: 'song' };
const FROM_DROP = { label: 'the dropped text', title: 'Dropped song', stem: 'song' };

function describe(info) {
  const one = info.length(1);
  const timing = info.timing();
  const parts = [];
  if (one >= 0) {
    parts.push(`one pass ${formatTime(one)} (${one} samples)`);
    parts.push(timing.ending === PassEnding.AT_BREAK ? `ends at the "D" on row ${formatRowNumber(timing.breakRow)}` : 'ends after row 63');
  }
  if (timing.clockStopsAt >= 0) parts.push(`its clock stops at ${formatTime(timing.clockStopsAt)}, then it holds its sound`);
  return parts.join('; ');
}

// Bad input leaves everything as it was: the previous song plays on.
async function openSong(bytes, source) {
  if (!state.plk) return;
  const keep = state.song ? ' The previous song is still loaded.' : '';
  if (bytes.length > MAX_SONG_FILE_BYTES) {
    say(`Cannot open ${source.label}: ${bytes.length} bytes is too large to be a song (songs are a few hundred bytes).${keep}`, true);
    return;
  }
  const opened = state.plk.open(bytes);
  if (!opened.player) {
    const why = opened.status === Status.NO_SONG_DATA && bytes.length === 0 ? 'it is empty' : opened.message;
    say(`Cannot open ${source.label}: ${why}.${keep}`, true);
    return;
  }
  if (state.song) state.song.info.release();
  state.song = {
    bytes: new Uint8Array(bytes),
    label: source.label,
    name: source.title,
    stem: source.stem,
    info: opened.player,
    passEnds: [0],
  };
  state.finished = false;
  state.reports = [];
  state.shown = { position: 0, row: -1, patternEnds: 0 };
  // Before the first Play the worklet gets the song when it starts. A song
  // opened while another plays starts playing at once.
  const wasPlaying = state.playing;
  if (state.node) state.node.port.postMessage(loadMessage());
  if (wasPlaying) send({ type: 'play' });
  setPlaying(wasPlaying);
  ui.title.textContent = state.song.name;
  document.title = `${state.song.name} — in_plk`;
  ui.info.textContent = describe(opened.player);
  showPattern(opened.player.steps());
  for (const control of [ui.play, ui.stop, ui.copyLink, ui.download, ui.seek]) control.disabled = false;
  updatePosition(0, 0, 0, true);
  say(wasPlaying ? `Playing ${source.label}.` : `Opened ${source.label}. Press Play (or Space).`);
}

function openFile(file) {
  const source = fromFile(file.name);
  if (file.size > MAX_SONG_FILE_BYTES) {
    say(`Cannot open ${source.label}: it is too large to be a song (songs are a few hundred bytes).`, true);
    return;
  }
  file.arrayBuffer().then(
    (buffer) => openSong(new Uint8Array(buffer), source),
    () => say(`Cannot open ${source.label}: the browser could not read it.`, true),
  ).catch(reportFailure);
}

function openText(text, source) {
  openSong(new TextEncoder().encode(text), source).catch(reportFailure);
}

function openFragment() {
  const fragment = location.hash.slice(1);
  if (fragment === '') return;
  openSong(songOfFragment(fragment), FROM_LINK).catch(reportFailure);
}

function reportFailure(error) {
  say(String(error && error.message ? error.message : error), true);
}

// ---- the pattern view ------------------------------------------------------

function showPattern(steps) {
  const rows = [];
  for (let r = 0; r < steps[0].length; r++) {
    const row = document.createElement('div');
    row.className = 'row';
    const number = document.createElement('span');
    number.className = 'row-number';
    number.textContent = formatRowNumber(r);
    row.append(number);
    steps.forEach((channel, c) => {
      const cell = document.createElement('span');
      cell.className = `cell channel-${c}`;
      cell.textContent = formatCell(channel[r]);
      row.append(cell);
    });
    rows.push(row);
  }
  ui.pattern.replaceChildren(...rows);
  state.rowElements = rows;
}

// Keeps the playing row in the middle of the view.
function highlightRow(row) {
  if (row === state.shown.row) return;
  const previous = state.rowElements[state.shown.row];
  if (previous) previous.classList.remove('playing');
  const current = state.rowElements[row];
  state.shown.row = row;
  if (!current) return;
  current.classList.add('playing');
  // The view is the rows' offset parent (position: relative).
  const view = ui.pattern;
  view.scrollTop = current.offsetTop - (view.clientHeight - current.offsetHeight) / 2;
}

// ---- position --------------------------------------------------------------

// The sample at which pass `k` (0-based) starts; null when it never does.
function passStart(k) {
  const ends = state.song.passEnds;
  while (ends.length <= k) {
    // Any length a double holds exactly: the position bar also follows a
    // loop played for longer than a WAV file could hold.
    const length = state.song.info.length(ends.length, Number.MAX_SAFE_INTEGER);
    if (length < 0) return null;
    ends.push(length);
  }
  return ends[k];
}

// The pass a position lies in, with its bounds; the last pass of a song
// whose clock stops runs to the stop.
function passAround(position, patternEnds) {
  const start = passStart(patternEnds) ?? 0;
  let end = passStart(patternEnds + 1);
  if (end === null) {
    const stop = state.song.info.timing().clockStopsAt;
    end = Math.max(stop, start + 1);
  }
  return { index: patternEnds, start, end };
}

function updatePosition(position, row, patternEnds, force = false) {
  if (!state.song) return;
  if (!force && position === state.shown.position && patternEnds === state.shown.patternEnds) return;
  state.shown.position = position;
  state.shown.patternEnds = patternEnds;
  const pass = passAround(position, patternEnds);
  if (!state.seeking) {
    ui.seek.max = String(pass.end - pass.start);
    ui.seek.value = String(Math.min(position - pass.start, pass.end - pass.start));
  }
  const passText = pass.index > 0 ? ` · pass ${pass.index + 1}` : '';
  ui.time.textContent = `${formatTime(position - pass.start)} / ${formatTime(pass.end - pass.start)}${passText}`;
  highlightRow(row);
}

// The report that describes the sound the device plays now.
function reportHeardNow() {
  if (state.reports.length === 0 || !state.context) return null;
  const heard = state.context.getOutputTimestamp().contextTime ?? state.context.currentTime;
  let chosen = null;
  while (state.reports.length > 0 && state.reports[0].time <= heard) chosen = state.reports.shift();
  return chosen;
}

function frame() {
  const report = reportHeardNow();
  if (report) updatePosition(report.position, report.row, report.patternEnds);
  drawScope();
  requestAnimationFrame(frame);
}

// ---- oscilloscope ------------------------------------------------------------

const scopeData = new Float32Array(2048);

function drawScope() {
  const canvas = ui.scope;
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.fillStyle = '#10141a';
  g.fillRect(0, 0, width, height);
  g.strokeStyle = '#2b3440';
  g.beginPath();
  g.moveTo(0, height / 2);
  g.lineTo(width, height / 2);
  g.stroke();
  if (!state.analyser) return;
  state.analyser.getFloatTimeDomainData(scopeData);
  // Start at a rising zero crossing so a steady tone stands still.
  let from = 0;
  for (let i = 1; i < scopeData.length / 2; i++) {
    if (scopeData[i - 1] < 0 && scopeData[i] >= 0) {
      from = i;
      break;
    }
  }
  const shown = scopeData.length / 2;
  g.strokeStyle = '#7fe0a8';
  g.lineWidth = 1.5;
  g.beginPath();
  for (let i = 0; i < shown; i++) {
    const x = (i / (shown - 1)) * width;
    const y = height / 2 - scopeData[from + i] * (height / 2 - 4);
    if (i === 0) g.moveTo(x, y);
    else g.lineTo(x, y);
  }
  g.stroke();
}

// ---- transport -----------------------------------------------------------

function setPlaying(playing) {
  state.playing = playing;
  ui.play.textContent = playing ? 'Pause' : 'Play';
  ui.play.setAttribute('aria-pressed', String(playing));
}

async function togglePlay() {
  if (!state.song) return;
  if (state.playing) {
    send({ type: 'pause' });
    setPlaying(false);
    return;
  }
  const starting = ensureAudio();
  await state.context.resume();
  await starting;
  state.finished = false;
  send({ type: 'play' });
  setPlaying(true);
  say(`Playing ${state.song.label}.`);
}

function stop() {
  if (!state.song) return;
  send({ type: 'stop' });
  setPlaying(false);
  state.reports = [];
  updatePosition(0, 0, 0, true);
}

function seekTo(offset) {
  if (!state.song) return;
  const pass = passAround(state.shown.position, state.shown.patternEnds);
  const position = pass.start + Math.max(0, Math.min(offset, pass.end - pass.start));
  send({ type: 'seek', position });
  state.reports = [];
}

// ---- link ------------------------------------------------------------------

async function copyLink() {
  if (!state.song) return;
  const link = `${location.origin}${location.pathname}#${fragmentOfSong(state.song.bytes)}`;
  history.replaceState(null, '', link);
  try {
    await navigator.clipboard.writeText(link);
    say('Link copied: it holds the whole song.');
  } catch {
    say('The link is in the address bar (the browser did not allow copying it).');
  }
}

// ---- WAV -------------------------------------------------------------------

// The bytes `plk render SONG OUT.wav --loops N --mute ...` writes, rendered by
// a player of its own so that playback goes on undisturbed.
async function renderWav(passes) {
  const parts = [];
  const mutes = ui.mutes.map((box) => box.checked);
  for (const chunk of wavOfPasses(state.plk, state.song.bytes, passes, mutes)) {
    parts.push(chunk);
    // Let the page breathe between chunks of a long render.
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return new Blob(parts, { type: 'audio/wav' });
}

async function downloadWav(event) {
  event.preventDefault();
  if (!state.song) return;
  const passes = Number(ui.passes.value);
  if (!Number.isInteger(passes) || passes < 1 || passes > 64) {
    say('Passes: a whole number from 1 to 64.', true);
    return;
  }
  ui.download.disabled = true;
  try {
    const blob = await renderWav(passes);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${state.song.stem}.wav`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    const muted = ui.mutes.filter((box) => box.checked).map((box) => CHANNEL_NAMES[box.dataset.channel]);
    say(`WAV of ${passes} pass${passes > 1 ? 'es' : ''}${muted.length ? `, ${muted.join(', ')} muted` : ''}: ${blob.size} bytes.`);
  } catch (error) {
    say(`No WAV: ${error.message}.`, true);
  } finally {
    ui.download.disabled = false;
  }
}

// ---- wiring ------------------------------------------------------------------

function isTextField(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

function wire() {
  ui.fileInput.addEventListener('change', () => {
    const file = ui.fileInput.files[0];
    if (file) openFile(file);
    ui.fileInput.value = '';
  });
  ui.pasteForm.addEventListener('submit', (event) => {
    event.preventDefault();
    openText(ui.pasteText.value.trim(), FROM_PASTE);
  });
  document.addEventListener('paste', (event) => {
    if (isTextField(event.target)) return;
    const text = event.clipboardData.getData('text');
    if (text) {
      event.preventDefault();
      openText(text.trim(), FROM_PASTE);
    }
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
    else if (event.dataTransfer.getData('text')) openText(event.dataTransfer.getData('text').trim(), FROM_DROP);
  });
  window.addEventListener('hashchange', openFragment);

  ui.play.addEventListener('click', () => togglePlay().catch(reportFailure));
  ui.stop.addEventListener('click', stop);
  document.addEventListener('keydown', (event) => {
    if (event.key !== ' ' || isTextField(event.target) || event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    togglePlay().catch(reportFailure);
  });
  ui.playOnce.addEventListener('change', () => send({ type: 'playOnce', on: ui.playOnce.checked }));
  for (const box of ui.mutes) {
    box.addEventListener('change', () => send({ type: 'mute', channel: Number(box.dataset.channel), muted: box.checked }));
  }
  ui.seek.addEventListener('input', () => {
    state.seeking = true;
    ui.time.textContent = `${formatTime(Number(ui.seek.value))} / ${formatTime(Number(ui.seek.max))}`;
  });
  ui.seek.addEventListener('change', () => {
    state.seeking = false;
    seekTo(Number(ui.seek.value));
  });
  ui.copyLink.addEventListener('click', () => copyLink().catch(reportFailure));
  ui.wavForm.addEventListener('submit', (event) => downloadWav(event).catch(reportFailure));
}

// What the browser test reads and drives: the worklet's own samples, and
// the page's view of the song.
function installTestHook() {
  window.plkTest = {
    startRecording: () => send({ type: 'record', on: true }),
    takeRecording: () =>
      new Promise((resolve) => {
        state.waiters.push((message) => resolve({ start: message.start, samples: Array.from(message.samples), events: message.events }));
        send({ type: 'takeRecording' });
      }),
    seek: (position) => send({ type: 'seek', position }),
    shown: () => ({
      ...state.shown,
      playing: state.playing,
      finished: state.finished,
      song: state.song && state.song.name,
      sampleRate: state.context ? state.context.sampleRate : null,
    }),
  };
}

async function main() {
  wire();
  requestAnimationFrame(frame);
  if (testing) installTestHook();
  try {
    await startAudio();
  } catch (error) {
    say(`The player could not start: ${error.message}.`, true);
    return;
  }
  openFragment();
  document.body.dataset.ready = 'true';
}

main();
