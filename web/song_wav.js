// The WAV of a song as `plk render SONG OUT.wav --loops N --mute LIST` writes
// it, made by the module: the length from the song's rows, the header, then
// the samples of a player of its own, a chunk at a time. The page's
// download and the command-line render (render_wav.mjs) both make it here.
import { Length, SAMPLE_RATE } from './plk_module.js';

const CHUNK_SAMPLES = 10 * SAMPLE_RATE;

// Chunks of WAV bytes (a Uint8Array each), the header first. Throws an
// Error whose message a person can act on when there is no such WAV: the
// song does not open, its clock stops first, or it would not fit.
export function* wavOfPasses(plk, bytes, passes, mutes) {
  const opened = plk.open(bytes);
  const player = opened.player;
  if (!player) throw new Error(opened.message);
  try {
    mutes.forEach((muted, channel) => player.setMute(channel, muted));
    const samples = player.length(passes);
    if (samples === Length.CLOCK_STOPS) {
      const which = passes === 1 ? 'its first pass ends' : `${passes} passes end`;
      throw new Error(`the song sets speed 0 and its clock stops before ${which}, so that WAV would never end`);
    }
    if (samples === Length.BEYOND_LIMIT) throw new Error(`${passes} passes would not fit in a WAV file`);
    if (samples < 0) throw new Error(`${passes} is not a number of passes`);
    yield plk.wavHeader(samples);
    for (let done = 0; done < samples; done += CHUNK_SAMPLES) {
      yield player.renderWavData(Math.min(CHUNK_SAMPLES, samples - done));
    }
  } finally {
    player.release();
  }
}
