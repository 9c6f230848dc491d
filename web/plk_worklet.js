// The audio path: an AudioWorkletProcessor that renders the song in the
// audio thread, 128 samples a quantum, with its own instance of plk.wasm
// (instantiated at once from the compiled module the page passes in
// processorOptions). The context runs at 44100 Hz, the engine's rate, so
// every sample the engine makes is one sample of the output; the browser
// resamples for the device.
//
// Its messages are in protocol.js. Status reports (position, row, pattern
// ends) go out every few quanta, about 40 times a second, which is all a
// display needs.
import { PlkModule } from './plk_module.js';
import { FromWorklet, PROCESSOR_NAME, ToWorklet } from './protocol.js';

const REPORT_EVERY_QUANTA = 8;
// A seek renders silently from where the song is (or from its start). A
// long one (far into a long loop) is spread over quanta, this many samples
// each (a few milliseconds of work), so that the audio thread keeps up with
// its messages meanwhile; its output is silence until the seek is done.
const SEEK_SAMPLES_PER_QUANTUM = 2 * 44100;

class PlkProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions || {};
    this.plk = PlkModule.fromModuleSync(settings.module);
    this.recordingAllowed = settings.recordingAllowed === true;
    this.player = null;
    this.playing = false;
    this.quanta = 0;
    this.reportedEnds = 0;
    this.recording = null;
    this.seekTarget = null;
    this.port.onmessage = (event) => this.guarded(() => this.handle(event.data));
  }

  // A failure inside the module (it traps only when memory runs out) stops
  // the sound and is reported, instead of killing the processor.
  guarded(action) {
    try {
      action();
    } catch (error) {
      this.playing = false;
      this.port.postMessage({ type: FromWorklet.ERROR, message: String(error && error.message ? error.message : error) });
    }
  }

  handle(message) {
    switch (message.type) {
      case ToWorklet.LOAD: return this.load(message);
      case ToWorklet.PLAY:
        if (this.player && this.player.finished) this.player.rewind();
        this.playing = this.player !== null;
        break;
      case ToWorklet.PAUSE:
        this.playing = false;
        break;
      case ToWorklet.STOP:
        this.playing = false;
        this.seekTarget = null;
        if (this.player) this.player.rewind();
        break;
      case ToWorklet.SEEK:
        if (message.seek !== undefined) this.seeksTaken = message.seek;
        this.startSeek(message.position);
        break;
      case ToWorklet.MUTE:
        if (this.player) this.player.setMute(message.channel, message.muted);
        this.noteEvent({ type: 'mute', channel: message.channel, muted: message.muted });
        break;
      case ToWorklet.PLAY_ONCE:
        if (this.player) this.player.setPlayOnce(message.on);
        break;
      case ToWorklet.RECORD:
        this.recording = message.on && this.recordingAllowed ? this.newRecording() : null;
        break;
      case ToWorklet.TAKE_RECORDING:
        return this.sendRecording();
    }
    this.report();
  }

  load({ bytes, mutes = [], playOnce = false }) {
    const opened = this.plk.open(bytes);
    if (!opened.player) {
      this.port.postMessage({ type: FromWorklet.ERROR, message: opened.message });
      return;
    }
    if (this.player) this.player.release();
    this.player = opened.player;
    mutes.forEach((muted, channel) => this.player.setMute(channel, muted));
    this.player.setPlayOnce(playOnce);
    this.playing = false;
    this.seekTarget = null;
    this.reportedEnds = 0;
    if (this.recording) this.recording = this.newRecording();
    this.port.postMessage({ type: FromWorklet.LOADED });
    this.report();
  }

  newRecording() {
    return { start: this.player ? this.player.position : 0, chunks: [], events: [] };
  }

  // Where in the recorded samples the page's changes took effect.
  noteEvent(event) {
    if (!this.recording) return;
    const recorded = this.recording.chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    this.recording.events.push({ ...event, at: recorded });
  }

  sendRecording() {
    const recording = this.recording || this.newRecording();
    const total = recording.chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    const samples = new Int16Array(total);
    let at = 0;
    for (const chunk of recording.chunks) {
      samples.set(chunk, at);
      at += chunk.length;
    }
    this.port.postMessage(
      { type: FromWorklet.RECORDING, start: recording.start, samples, events: recording.events },
      [samples.buffer],
    );
    this.recording = this.recordingAllowed ? this.newRecording() : null;
  }

  // `ahead`: samples rendered in this quantum before the report.
  report(ahead = 0) {
    const p = this.player;
    this.port.postMessage({
      type: FromWorklet.STATUS,
      time: currentTime + ahead / sampleRate,
      playing: this.playing,
      position: p ? p.position : 0,
      row: p ? p.row : 0,
      patternEnds: p ? p.patternEnds : 0,
      finished: p ? p.finished : false,
      seeks: this.seeksTaken ?? 0,
    });
  }

  startSeek(position) {
    if (!this.player || !(position >= 0)) return;
    if (position < this.player.position) this.player.rewind();
    this.seekTarget = Math.floor(position);
    this.continueSeek();
  }

  // True when the seek is done.
  continueSeek() {
    const target = this.seekTarget;
    const reached = this.player.seek(Math.min(target, this.player.position + SEEK_SAMPLES_PER_QUANTUM));
    if (reached < target && !this.player.finished) return false;
    this.seekTarget = null;
    this.noteEvent({ type: 'seek', position: target });
    this.report();
    return true;
  }

  // True when no seek is under way (after this quantum's step of one).
  seekDone() {
    if (this.seekTarget === null) return true;
    let done = false;
    this.guarded(() => {
      done = this.continueSeek();
    });
    return done;
  }

  process(inputs, outputs) {
    const out = outputs[0] && outputs[0][0];
    if (!out) return true;
    // Silence is written, not left to the browser: not every browser hands
    // process() a zeroed output, and a stale quantum would play again.
    if (this.player && this.seekDone() && this.playing) this.guarded(() => this.renderQuantum(out));
    else out.fill(0);
    return true;
  }

  renderQuantum(out) {
    // The report describes the first sample of this quantum, which the
    // device plays at `currentTime` (plus the output latency).
    if (this.quanta++ % REPORT_EVERY_QUANTA === 0) this.report();
    const rendered = this.player.renderFloats(out);
    out.fill(0, rendered);
    if (this.recording) this.recording.chunks.push(this.player.lastRendered(rendered));
    const ends = this.player.patternEnds;
    if (this.player.finished) {
      this.playing = false;
      this.port.postMessage({ type: FromWorklet.FINISHED });
      this.report(rendered);
    } else if (ends !== this.reportedEnds) {
      this.report(rendered);
    }
    this.reportedEnds = ends;
  }
}

registerProcessor(PROCESSOR_NAME, PlkProcessor);
