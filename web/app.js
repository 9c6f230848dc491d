// The player page: wires the opening of songs (file, drop, paste, link),
// the messages, the link, the WAV download and the keys to a PlkPlayer
// (plk_player.js) and its views (transport_view.js, pattern_view.js,
// scope_view.js).
import { CHANNEL_NAMES, PassEnding, Status } from './plk_module.js';
import { formatRowNumber } from './pattern_text.js';
import { createPatternView } from './pattern_view.js';
import { PLAYER_KEYS, playerKeyOf } from './player_keys.js';
import { PlayerState, PlkPlayer } from './plk_player.js';
import { createScope } from './scope_view.js';
import { breakInSongData, songDataOf } from './song_data.js';
import { fragmentOfSong, songOfFragment } from './song_link.js';
import { formatTime } from './song_time.js';
import { wavOfPasses } from './song_wav.js';
import { bindTransport } from './transport_view.js';

// A song file is a few hundred bytes; anything this large is not one, and
// would only take the page's memory.
const MAX_SONG_FILE_BYTES = 16 * 1024 * 1024;
// Browsers open links up to some length (tens of thousands of characters
// at least); a song link is under two thousand.
const MAX_LINK_CHARACTERS = 32000;

const $ = (id) => document.getElementById(id);
const ui = {
  openFile: $('open-file'),
  fileInput: $('file-input'),
  pasteForm: $('paste-form'),
  pasteText: $('paste-text'),
  copyLink: $('copy-link'),
  message: $('message'),
  title: $('song-title'),
  info: $('song-info'),
  pattern: $('pattern'),
  scope: $('scope'),
  wavForm: $('wav-form'),
  passes: $('passes'),
  download: $('download'),
  keyList: $('key-list'),
};

let player = null;
let song = null; // { label, name, stem } of the open song
let patternView = null;

function say(text, isError = false) {
  ui.message.textContent = text;
  ui.message.classList.toggle('error', isError);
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

// The link of a song: the page's address with the song data (and nothing
// around it) after "#"; null when a browser would not open one that long.
function linkOf(bytes) {
  const data = songDataOf(bytes) || bytes;
  const link = `${location.origin}${location.pathname}#${fragmentOfSong(data)}`;
  return link.length > MAX_LINK_CHARACTERS ? null : link;
}

// The address bar follows the open song, so that a reload opens it again.
function followInAddressBar(bytes) {
  const link = linkOf(bytes);
  try {
    history.replaceState(null, '', link || `${location.pathname}${location.search}`);
  } catch {
    // A browser that refuses this address keeps the old one; the song still plays.
  }
}

// Bad input leaves everything as it was: the previous song plays on.
function openSong(bytes, source) {
  if (!player) return;
  const keep = song ? ' The previous song is still loaded.' : '';
  if (bytes.length > MAX_SONG_FILE_BYTES) {
    say(`Cannot open ${source.label}: ${bytes.length} bytes is too large to be a song (songs are a few hundred bytes).${keep}`, true);
    return;
  }
  const opened = player.open(bytes);
  if (!opened.ok) {
    let why = opened.status === Status.NO_SONG_DATA && bytes.length === 0 ? 'it is empty' : opened.message;
    const split = opened.status === Status.SONG_DAMAGED ? breakInSongData(bytes) : null;
    if (split) why += `: ${split}`;
    say(`Cannot open ${source.label}: ${why}.${keep}`, true);
    return;
  }
  song = { label: source.label, name: source.title, stem: source.stem };
  if (source !== FROM_LINK) followInAddressBar(bytes);
  ui.title.textContent = song.name;
  document.title = `${song.name} — in_plk`;
  ui.info.textContent = describe(player.song.info);
  patternView.show(player.song.info.steps());
  patternView.highlight(0);
  for (const control of [ui.copyLink, ui.download]) control.disabled = false;
  say(player.state === PlayerState.PLAYING ? `Playing ${song.label}.` : `Opened ${song.label}. Press Play (or Space).`);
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
  openSong(new TextEncoder().encode(text), source);
}

function openFragment() {
  const fragment = location.hash.slice(1);
  if (fragment === '') return;
  openSong(songOfFragment(fragment), FROM_LINK);
}

function reportFailure(error) {
  say(String(error && error.message ? error.message : error), true);
}

// ---- what the player says ----------------------------------------------------

function sentence(text) {
  return text.charAt(0).toUpperCase() + text.slice(1) + (/[.!?]$/.test(text) ? '' : '.');
}

function showState() {
  if (!song) return;
  switch (player.state) {
    case PlayerState.STARTING:
      say('Starting sound…');
      break;
    case PlayerState.PLAYING:
      say(`Playing ${song.label}.`);
      break;
    case PlayerState.PAUSED:
      say('Paused. Press Play (or Space) to go on.');
      break;
    case PlayerState.FINISHED:
      say(`Finished: ${song.label} played once to its end (${formatTime(player.position)}). Press Play to hear it again.`);
      break;
    default:
      break;
  }
}

// ---- link ------------------------------------------------------------------

async function copyLink() {
  if (!player.song) return;
  const link = linkOf(player.song.bytes);
  if (!link) {
    say(`No link: this song's link would be over ${MAX_LINK_CHARACTERS} characters, longer than browsers open. Share the file instead.`, true);
    return;
  }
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
  for (const chunk of wavOfPasses(player.plk, player.song.bytes, passes, player.mutes)) {
    parts.push(chunk);
    // Let the page breathe between chunks of a long render.
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return new Blob(parts, { type: 'audio/wav' });
}

async function downloadWav(event) {
  event.preventDefault();
  if (!player.song) return;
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
    link.download = `${song.stem}.wav`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    const muted = CHANNEL_NAMES.filter((name, c) => player.mutes[c]);
    say(`WAV of ${passes} pass${passes > 1 ? 'es' : ''}${muted.length ? `, ${muted.join(', ')} muted` : ''}: ${blob.size} bytes.`);
  } catch (error) {
    say(`No WAV: ${error.message}.`, true);
  } finally {
    ui.download.disabled = false;
  }
}

// ---- wiring ------------------------------------------------------------------

function isTextField(target) {
  if (target instanceof HTMLInputElement) return !['checkbox', 'range', 'button', 'submit'].includes(target.type);
  return target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

// Keys a focused control handles itself: Space on a button or a box, the
// arrows and Home on the seek bar.
function ownKeyOfControl(event) {
  const t = event.target;
  if (event.key === ' ') return t instanceof HTMLButtonElement || (t instanceof HTMLInputElement && t.type === 'checkbox');
  if (t instanceof HTMLInputElement && t.type === 'range') return /^(Arrow|Home|End|Page)/.test(event.key);
  return false;
}

function onKey(event) {
  if (!player.song || isTextField(event.target) || ownKeyOfControl(event)) return;
  const found = playerKeyOf(event);
  if (!found) return;
  event.preventDefault();
  Promise.resolve(found.entry.act(player, found.key)).catch(reportFailure);
}

function showKeyList() {
  const items = PLAYER_KEYS.map(({ shown, what }) => {
    const dt = document.createElement('dt');
    dt.append(...shown.split(' ').map((k) => Object.assign(document.createElement('kbd'), { textContent: k })));
    const dd = document.createElement('dd');
    dd.textContent = what;
    return [dt, dd];
  });
  ui.keyList.replaceChildren(...items.flat());
}

// The drop outline stays while the drag is anywhere over the page: a
// dragleave into a child is followed by its dragenter.
function wireDrop() {
  let depth = 0;
  document.addEventListener('dragenter', (event) => {
    event.preventDefault();
    depth += 1;
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) document.body.classList.remove('dropping');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    document.body.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
    else if (event.dataTransfer.getData('text')) openText(event.dataTransfer.getData('text').trim(), FROM_DROP);
  });
}

function wire() {
  ui.openFile.addEventListener('click', () => ui.fileInput.click());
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
  wireDrop();
  window.addEventListener('hashchange', openFragment);
  document.addEventListener('keydown', onKey);
  ui.copyLink.addEventListener('click', () => copyLink().catch(reportFailure));
  ui.wavForm.addEventListener('submit', (event) => downloadWav(event).catch(reportFailure));

  bindTransport(player, {
    play: $('play'),
    stop: $('stop'),
    playOnce: $('play-once'),
    mutes: [...document.querySelectorAll('.mutes input')],
    seek: $('seek'),
    time: $('time'),
    announce: $('position-note'),
  });
  player.addEventListener('state', showState);
  player.addEventListener('position', () => patternView.highlight(player.row));
  player.addEventListener('error', (event) => say(sentence(event.message), true));
  const scope = createScope(ui.scope);
  const frame = () => {
    scope.draw(player.analyser);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

async function main() {
  patternView = createPatternView(ui.pattern);
  showKeyList();
  try {
    player = await PlkPlayer.create();
  } catch (error) {
    say(`The player could not start: ${error.message}.`, true);
    return;
  }
  wire();
  openFragment();
  document.body.dataset.ready = 'true';
}

main();
