// plk.wasm for JavaScript: the page, its AudioWorklet and the Node tests all
// reach the module through these two classes, so each call into it is
// written once. The module imports nothing; an instance belongs to the
// thread that made it.
//
// Bad input: open() takes any bytes and never throws for what they hold; it
// returns a status and a sentence a person can act on. A released player
// refuses every further call with an Error that says so (releasing it again
// does nothing), instead of handing the module a handle it no longer has.

export const SAMPLE_RATE = 44100;
export const CHANNEL_NAMES = ['A', 'B', 'Bass', 'Drums'];
export const ROWS = 64;
export const STEP_FIELDS = 5;

export const Status = Object.freeze({
  OK: 0,
  NO_SONG_DATA: 1,
  SONG_DAMAGED: 2,
  NO_MEMORY: 3,
  BAD_ARGUMENT: 4,
});

// open() flag: play whatever decoded, as the plug-in does (silence for no
// song), instead of refusing.
export const ACCEPT_BAD_DATA = 1;

export const Length = Object.freeze({
  CLOCK_STOPS: -1,
  BEYOND_LIMIT: -2,
  BAD_ARGUMENT: -3,
});

export const PassEnding = Object.freeze({ AFTER_LAST_ROW: 0, AT_BREAK: 1, CLOCK_STOPS: 2 });

// The most samples a WAV file can hold (4 GiB of data less the header's 36
// counted bytes, two bytes a sample).
export const MAX_WAV_SAMPLES = Math.floor((0xffffffff - 36) / 2);

const WAV_HEADER_BYTES = 44;
const RENDER_BUFFER_SAMPLES = 16384;

export class PlkModule {
  // From a compiled WebAssembly.Module, at once: for the audio thread (and
  // Node), where synchronous instantiation is allowed.
  static fromModuleSync(module) {
    return new PlkModule(new WebAssembly.Instance(module, {}));
  }

  // The browser's main thread instantiates a module this size only
  // asynchronously.
  static async fromModule(module) {
    return new PlkModule(await WebAssembly.instantiate(module, {}));
  }

  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize();
  }

  get memory() {
    return this.exports.memory.buffer;
  }

  // The module's texts are ASCII; the audio thread has no TextDecoder.
  cString(pointer) {
    const bytes = new Uint8Array(this.memory);
    let text = '';
    for (let at = pointer; at < bytes.length && bytes[at] !== 0; at++) text += String.fromCharCode(bytes[at]);
    return text;
  }

  statusText(status) {
    return this.cString(this.exports.plk_status_text(status));
  }

  // A player for the song bytes (a Uint8Array or ArrayBuffer). Returns
  // { player, status, streamBytes, message }; player is null when refused.
  open(bytes, flags = 0) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const e = this.exports;
    const buffer = e.plk_alloc(data.length);
    if (buffer === 0) {
      return { player: null, status: Status.NO_MEMORY, streamBytes: 0, message: this.statusText(Status.NO_MEMORY) };
    }
    new Uint8Array(this.memory, buffer, data.length).set(data);
    const handle = e.plk_create(buffer, data.length, flags);
    e.plk_free(buffer);
    const status = e.plk_last_status();
    return {
      player: handle === 0 ? null : new SongPlayer(this, handle),
      status,
      streamBytes: e.plk_last_stream_bytes(),
      message: this.statusText(status),
    };
  }

  // The 44-byte WAV header for `samples` samples, or null when too many.
  wavHeader(samples) {
    const e = this.exports;
    const at = e.plk_alloc(WAV_HEADER_BYTES);
    const ok = e.plk_wav_header(at, samples) === 0;
    const header = ok ? new Uint8Array(this.memory, at, WAV_HEADER_BYTES).slice() : null;
    e.plk_free(at);
    return header;
  }
}

// One song's player in one module instance, from PlkModule.open().
export class SongPlayer {
  constructor(plk, handle) {
    this.plk = plk;
    this.e = plk.exports;
    this.handle = handle;
    this.buffer = this.e.plk_alloc(RENDER_BUFFER_SAMPLES * 2);
    this.floatBuffer = 0; // renderFloats' own, made on its first call
  }

  get released() {
    return this.handle === 0;
  }

  release() {
    if (this.handle === 0) return;
    this.e.plk_release(this.handle);
    this.e.plk_free(this.buffer);
    this.e.plk_free(this.floatBuffer);
    this.handle = 0;
    this.buffer = 0;
    this.floatBuffer = 0;
    this.floats = null;
  }

  // The live handle, for every call but release().
  live() {
    if (this.handle === 0) throw new Error('this song player was released; open the song again to play it');
    return this.handle;
  }

  // The next samples (up to `count`, fewer when a play-once song finishes)
  // as an Int16Array view of the module's memory, valid until the next call
  // into the module.
  renderView(count) {
    const n = Math.min(count, RENDER_BUFFER_SAMPLES);
    const written = this.e.plk_render(this.live(), this.buffer, n);
    return new Int16Array(this.plk.memory, this.buffer, written);
  }

  // The next samples into a Float32Array as the audio graph wants them,
  // sample / 32768 (exact), converted in the module, with no allocation
  // after the first call: the audio thread's path. Returns how many were
  // written; the rest of `out` is left as it was.
  renderFloats(out) {
    const handle = this.live();
    if (this.floatBuffer === 0) {
      this.floatBuffer = this.e.plk_alloc(RENDER_BUFFER_SAMPLES * 4);
      if (this.floatBuffer === 0) throw new Error(this.plk.statusText(Status.NO_MEMORY));
    }
    const n = Math.min(out.length, RENDER_BUFFER_SAMPLES);
    const written = this.e.plk_render_floats(handle, this.buffer, this.floatBuffer, n);
    // The view is kept while the count stays the same (a quantum each
    // time); it goes stale when the module's memory grows.
    const floats = this.floats;
    if (!floats || floats.buffer !== this.plk.memory || floats.length !== written) {
      this.floats = new Float32Array(this.plk.memory, this.floatBuffer, written);
    }
    out.set(this.floats);
    return written;
  }

  // The samples of the last renderFloats, as a new Int16Array.
  lastRendered(count) {
    this.live();
    return new Int16Array(this.plk.memory, this.buffer, count).slice();
  }

  // `count` samples (or until the song finishes) as a new Int16Array.
  render(count) {
    const out = new Int16Array(count);
    let filled = 0;
    while (filled < count) {
      const view = this.renderView(count - filled);
      if (view.length === 0) break;
      out.set(view, filled);
      filled += view.length;
    }
    return filled === count ? out : out.slice(0, filled);
  }

  // `count` samples as WAV data bytes (little-endian 16-bit), a chunk at a time.
  renderWavData(count) {
    const out = new Uint8Array(count * 2);
    let filled = 0;
    while (filled < count) {
      const n = Math.min(count - filled, RENDER_BUFFER_SAMPLES);
      const written = this.e.plk_render_wav_data(this.live(), this.buffer, n);
      if (written === 0) break;
      out.set(new Uint8Array(this.plk.memory, this.buffer, written * 2), filled * 2);
      filled += written;
    }
    return filled === count ? out : out.slice(0, filled * 2);
  }

  get position() { return this.e.plk_position(this.live()); }
  get patternEnds() { return this.e.plk_pattern_ends(this.live()); }
  get row() { return this.e.plk_row(this.live()); }
  get tick() { return this.e.plk_tick(this.live()); }
  get speed() { return this.e.plk_speed(this.live()); }
  get finished() { return this.e.plk_finished(this.live()) !== 0; }

  setMute(channel, muted) { this.e.plk_set_mute(this.live(), channel, muted ? 1 : 0); }
  muted(channel) { return this.e.plk_muted(this.live(), channel) !== 0; }
  setPlayOnce(on) { this.e.plk_set_play_once(this.live(), on ? 1 : 0); }
  seek(position) { return this.e.plk_seek(this.live(), position); }
  rewind() { this.e.plk_rewind(this.live()); }

  // Samples to the end of the first `passes` passes, or a negative Length.
  length(passes, limit = MAX_WAV_SAMPLES) { return this.e.plk_length(this.live(), passes, limit); }

  // How the first pass ends, where the clock stops (-1: never).
  timing() {
    return {
      ending: this.e.plk_pass_ending(this.live()),
      breakRow: this.e.plk_break_row(this.live()),
      clockStopsAt: this.e.plk_clock_stops_at(this.live()),
    };
  }

  // The pattern as loaded: steps[channel][row] = {key, instrument, volume, effect, param}.
  steps() {
    const handle = this.live();
    const count = 4 * ROWS * STEP_FIELDS;
    const at = this.e.plk_alloc(count * 4);
    const steps = [];
    if (this.e.plk_steps(handle, at) === 0) {
      const v = new Int32Array(this.plk.memory, at, count);
      for (let c = 0; c < 4; c++) {
        const rows = [];
        for (let r = 0; r < ROWS; r++) {
          const i = (c * ROWS + r) * STEP_FIELDS;
          rows.push({ key: v[i], instrument: v[i + 1], volume: v[i + 2], effect: v[i + 3], param: v[i + 4] });
        }
        steps.push(rows);
      }
    }
    this.e.plk_free(at);
    return steps;
  }
}
