// PlkPlayer: one song playing in the browser, with no page around it. It
// owns the audio context, the AudioWorklet node that renders the song (with
// its own instance of plk.wasm), the messages to the worklet (kept until it
// exists) and what the listener hears now: position, row and pass. The
// player page and <plk-player> both stand on it; any page may import it.
//
// Events (plain Events; read the player's fields): "state" when `state`
// changes, "position" when the heard position moves, "ended" when a
// play-once song has played to its end, "error" (an ErrorEvent whose
// message a person can act on) when sound cannot start or the audio thread
// fails.
//
// Call play() from a person's action (a click, a key): browsers start
// sound only then. Everything runs on the page's main thread.
import { PlkModule, SAMPLE_RATE } from './plk_module.js';
import { FromWorklet, PROCESSOR_NAME, ToWorklet } from './protocol.js';

export const PlayerState = Object.freeze({
  EMPTY: 'empty',         // no song yet
  STOPPED: 'stopped',     // at the start, not playing
  STARTING: 'starting',   // Play pressed, the audio context not running yet
  NO_SOUND: 'no-sound',   // still not running after SOUND_START_TIMEOUT_MS
  PLAYING: 'playing',
  PAUSED: 'paused',
  FINISHED: 'finished',   // a play-once song played to its end
});

// Firefox takes up to a second and a half to start a context; a context
// still suspended after this has no device to play on (or none it may use).
export const SOUND_START_TIMEOUT_MS = 4000;

const HERE = new URL('.', import.meta.url);
// Kept for a listener: far more than the reports of the output latency.
const MAX_QUEUED_REPORTS = 256;

let compiledModule = null;

// A module whose one function returns a 128-bit vector: valid only where
// the browser has WebAssembly SIMD, which then gets plk_simd.wasm (the same
// samples, faster; web/build.sh).
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);

export function plkModuleFile() {
  return WebAssembly.validate(SIMD_PROBE) ? 'dist/plk_simd.wasm' : 'dist/plk.wasm';
}

// The one place the module is fetched and compiled; every player on a page
// shares the compiled module.
export function loadPlkModule() {
  if (!compiledModule) {
    compiledModule = (async () => {
      const response = await fetch(new URL(plkModuleFile(), HERE));
      if (!response.ok) throw new Error(`the player module did not load (${response.status}); build it with scripts/serve-web.sh`);
      return WebAssembly.compile(await response.arrayBuffer());
    })();
    compiledModule.catch(() => {
      compiledModule = null;
    });
  }
  return compiledModule;
}

export class PlkPlayer extends EventTarget {
  static async create() {
    const module = await loadPlkModule();
    return new PlkPlayer(module, await PlkModule.fromModule(module));
  }

  constructor(module, plk) {
    super();
    this.module = module;
    this.plk = plk;          // the page's own instance: the song's facts, the WAV
    this.context = null;
    this.node = null;
    this.analyser = null;    // the output, for a scope
    this.audioReady = null;
    this.pending = [];       // messages before the worklet exists
    this.reports = [];       // the worklet's status reports, oldest first
    this.song = null;        // { bytes, info (a SongPlayer of the page's instance), passEnds }
    this.state = PlayerState.EMPTY;
    this.wantsSound = false; // Play pressed and not paused since
    this.mutes = [false, false, false, false];
    this.playOnce = false;
    this.position = 0;
    this.row = 0;
    this.patternEnds = 0;
    this.lastPlayingRow = 0;
  }

  // ---- the song -------------------------------------------------------------

  // Opens song bytes: { ok: true } or { ok: false, status, message }. A
  // song refused leaves the one playing as it is; a song opened while
  // another plays plays at once from its start.
  open(bytes) {
    const opened = this.plk.open(bytes);
    if (!opened.player) return { ok: false, status: opened.status, message: opened.message };
    if (this.song) this.song.info.release();
    this.song = { bytes: new Uint8Array(bytes), info: opened.player, passEnds: [0] };
    this.reports = [];
    const playing = this.state === PlayerState.PLAYING;
    if (this.node) this.node.port.postMessage(this.loadMessage());
    if (playing) this.send({ type: ToWorklet.PLAY });
    this.moveTo(0, 0, 0);
    this.setState(playing ? PlayerState.PLAYING : PlayerState.STOPPED);
    return { ok: true };
  }

  loadMessage() {
    return { type: ToWorklet.LOAD, bytes: this.song.bytes.slice().buffer, mutes: [...this.mutes], playOnce: this.playOnce };
  }

  // The sample at which pass `k` (0-based) starts; null when it never does.
  passStart(k) {
    const ends = this.song.passEnds;
    while (ends.length <= k) {
      // Any length a double holds exactly: the position follows a loop
      // played for longer than a WAV file could hold.
      const length = this.song.info.length(ends.length, Number.MAX_SAFE_INTEGER);
      if (length < 0) return null;
      ends.push(length);
    }
    return ends[k];
  }

  // Pass `k`'s bounds; the last pass of a song whose clock stops runs to
  // the stop.
  pass(k) {
    const start = this.passStart(k) ?? this.passStart(0);
    let end = this.passStart(k + 1);
    if (end === null) end = Math.max(this.song.info.timing().clockStopsAt, start + 1);
    return { index: k, start, end };
  }

  // Where the stream the listener can move through ends: the pass playing
  // for a play-once song, else one pass beyond it (the stream goes on).
  streamEnd() {
    if (!this.song) return 0;
    return this.pass(this.patternEnds + (this.playOnce ? 0 : 1)).end;
  }

  // ---- the audio path ------------------------------------------------------

  // The context is made on the first Play: a browser lets sound start only
  // from a person's action (and warns of a context made before one).
  ensureAudio() {
    if (!this.audioReady) {
      this.context = new AudioContext({ sampleRate: SAMPLE_RATE });
      this.audioReady = this.startGraph();
    }
    return this.audioReady;
  }

  async startGraph() {
    const context = this.context;
    await context.audioWorklet.addModule(new URL('plk_worklet.js', HERE));
    const node = new AudioWorkletNode(context, PROCESSOR_NAME, {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: { module: this.module },
    });
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    node.connect(analyser);
    analyser.connect(context.destination);
    node.port.onmessage = (event) => this.onWorkletMessage(event.data);
    node.addEventListener('processorerror', () => this.dropGraph('the audio thread stopped; press Play to start it again from the start'));
    this.node = node;
    this.analyser = analyser;
    if (this.song) node.port.postMessage(this.loadMessage());
    for (const message of this.pending.splice(0)) node.port.postMessage(message);
    this.followHeardPosition(context);
  }

  // After the audio thread failed: the next Play builds a new graph.
  dropGraph(message) {
    const context = this.context;
    this.context = null;
    this.node = null;
    this.analyser = null;
    this.audioReady = null;
    this.reports = [];
    this.wantsSound = false;
    if (context) context.close().catch(() => {});
    if (this.song) this.moveTo(0, 0, 0);
    this.setState(this.song ? PlayerState.STOPPED : PlayerState.EMPTY);
    this.fail(message);
  }

  send(message) {
    if (this.node) this.node.port.postMessage(message);
    else this.pending.push(message);
  }

  onWorkletMessage(message) {
    switch (message.type) {
      case FromWorklet.STATUS:
        this.queueReport(message);
        break;
      case FromWorklet.FINISHED:
        this.wantsSound = false;
        this.setState(PlayerState.FINISHED);
        this.dispatchEvent(new Event('ended'));
        break;
      case FromWorklet.ERROR:
        this.fail(message.message);
        break;
    }
  }

  // A finished song's last report stands at its end: the pass it ended
  // (not the next one it would have started) and the last row it played.
  queueReport(report) {
    if (report.seeks !== undefined && report.seeks < (this.seeksSent ?? 0)) return;
    const shown = report.finished
      ? { ...report, row: this.lastPlayingRow, patternEnds: Math.max(0, report.patternEnds - 1) }
      : report;
    if (!report.finished) this.lastPlayingRow = report.row;
    this.reports.push(shown);
    if (this.reports.length > MAX_QUEUED_REPORTS) this.reports.splice(0, this.reports.length - MAX_QUEUED_REPORTS);
  }

  fail(message) {
    this.dispatchEvent(new ErrorEvent('error', { message }));
  }

  // The report that describes the sound the device plays now, each frame.
  followHeardPosition(context) {
    const frame = () => {
      if (this.context !== context) return; // a graph dropped after a failure
      const heard = context.getOutputTimestamp ? context.getOutputTimestamp().contextTime ?? context.currentTime : context.currentTime;
      let chosen = null;
      while (this.reports.length > 0 && this.reports[0].time <= heard) chosen = this.reports.shift();
      if (chosen && this.song) this.moveTo(chosen.position, chosen.row, chosen.patternEnds);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  moveTo(position, row, patternEnds) {
    if (position === this.position && row === this.row && patternEnds === this.patternEnds) return;
    this.position = position;
    this.row = row;
    this.patternEnds = patternEnds;
    this.dispatchEvent(new Event('position'));
  }

  setState(state) {
    if (state === this.state) return;
    this.state = state;
    this.dispatchEvent(new Event('state'));
  }

  // ---- transport -------------------------------------------------------------

  get sounding() {
    return [PlayerState.PLAYING, PlayerState.STARTING, PlayerState.NO_SOUND].includes(this.state);
  }

  async play() {
    if (!this.song || this.state === PlayerState.PLAYING) return;
    this.wantsSound = true;
    const graph = this.ensureAudio();
    const resumed = this.context.resume();
    if (this.context.state !== 'running') this.setState(PlayerState.STARTING);
    const timer = setTimeout(() => {
      if (this.state !== PlayerState.STARTING) return;
      this.setState(PlayerState.NO_SOUND);
      this.fail(`sound could not start: after ${SOUND_START_TIMEOUT_MS / 1000} s the browser still gives this page no sound output. ` +
        'Check that a sound device is connected and not taken by another program, then press Play again or reload the page');
    }, SOUND_START_TIMEOUT_MS);
    try {
      await resumed;
      await graph;
    } finally {
      clearTimeout(timer);
    }
    if (!this.wantsSound) return; // paused or stopped while starting
    this.send({ type: ToWorklet.PLAY });
    this.setState(PlayerState.PLAYING);
  }

  pause() {
    if (!this.song) return;
    const was = this.state;
    this.wantsSound = false;
    if (was === PlayerState.PLAYING) this.send({ type: ToWorklet.PAUSE });
    if (was === PlayerState.PLAYING || was === PlayerState.STARTING || was === PlayerState.NO_SOUND) {
      this.setState(was === PlayerState.PLAYING ? PlayerState.PAUSED : PlayerState.STOPPED);
    }
  }

  togglePlay() {
    if (this.sounding) {
      this.pause();
      return Promise.resolve();
    }
    return this.play();
  }

  stop() {
    if (!this.song) return;
    this.wantsSound = false;
    this.send({ type: ToWorklet.STOP });
    this.reports = [];
    this.moveTo(0, 0, 0);
    this.setState(PlayerState.STOPPED);
  }

  // To sample `position` of the stream (kept within it).
  seek(position) {
    if (!this.song) return;
    const target = Math.max(0, Math.min(Math.floor(position), this.streamEnd() - 1));
    // Numbered, so that reports the worklet sent before it took this seek
    // (already on their way) cannot move the shown place back.
    this.seeksSent = (this.seeksSent ?? 0) + 1;
    this.send({ type: ToWorklet.SEEK, position: target, seek: this.seeksSent });
    this.reports = [];
    let k = 0;
    for (let next = this.passStart(1); next !== null && next <= target; next = this.passStart(k + 1)) k++;
    this.moveTo(target, this.row, k);
    if (this.state === PlayerState.FINISHED) this.setState(PlayerState.PAUSED);
  }

  seekBy(seconds) {
    this.seek(this.position + seconds * SAMPLE_RATE);
  }

  // To the start of the pass `delta` passes from the one playing.
  seekPass(delta) {
    if (!this.song) return;
    const start = this.passStart(Math.max(0, this.patternEnds + delta));
    if (start !== null) this.seek(start);
  }

  setMute(channel, muted) {
    this.mutes[channel] = muted;
    this.send({ type: ToWorklet.MUTE, channel, muted });
    this.dispatchEvent(new Event('state'));
  }

  setPlayOnce(on) {
    this.playOnce = on;
    this.send({ type: ToWorklet.PLAY_ONCE, on });
    this.dispatchEvent(new Event('state'));
  }
}
