#!/usr/bin/env node
// The web player's sound on the command line, for comparing it with the
// other hosts: what the page's "Download WAV" gives (--loops), or what its
// worklet plays of a looping song (--samples), as a WAV on standard output.
// It loads web/dist/plk.wasm (web/build.sh) and refuses, as the page does,
// a file that holds no song or broken song data.
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

import { CHANNEL_NAMES, PlkModule } from './plk_module.js';
import { wavOfPasses } from './song_wav.js';

const USAGE = `usage: node web/render_wav.mjs SONG.plk [--loops N | --samples N] [--mute LIST]

Writes the WAV the web player makes of the song to standard output:
  --loops N     the page's "Download WAV" of N passes (default 1): the bytes of
                plk render SONG OUT.wav --loops N
  --samples N   the first N samples the page plays of the looping song
  --mute LIST   channels muted from the start, a comma-separated list of
                A, B, Bass, Drums
Exit status: 0 done, 1 the song cannot be played or the WAV cannot be made,
2 bad arguments.
`;

function usageError(problem) {
  process.stderr.write(`render_wav: ${problem}\n\n${USAGE}`);
  process.exit(2);
}

function parseCount(text, what) {
  if (!/^\d+$/.test(text || '')) usageError(`${what} needs a whole number`);
  return Number(text);
}

function parseArguments(args) {
  const options = { song: null, loops: null, samples: null, mutes: [false, false, false, false] };
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--help' || arg === '-h') {
      process.stdout.write(USAGE);
      process.exit(0);
    } else if (arg === '--loops') {
      options.loops = parseCount(args[++i], '--loops');
      if (options.loops < 1) usageError('--loops needs at least 1');
    } else if (arg === '--samples') {
      options.samples = parseCount(args[++i], '--samples');
    } else if (arg === '--mute') {
      for (const name of (args[++i] || '').split(',')) {
        const channel = CHANNEL_NAMES.findIndex((known) => known.toLowerCase() === name.toLowerCase());
        if (channel < 0) usageError('--mute takes a comma-separated list of A, B, Bass, Drums');
        options.mutes[channel] = true;
      }
    } else if (arg.startsWith('--')) {
      usageError(`unknown option '${arg}'`);
    } else if (options.song === null) {
      options.song = arg;
    } else {
      usageError('more than one song given');
    }
  }
  if (options.song === null) usageError('no song given');
  if (options.loops !== null && options.samples !== null) usageError('--loops and --samples exclude each other');
  return options;
}

function* playedSamples(plk, bytes, samples, mutes) {
  const opened = plk.open(bytes);
  if (!opened.player) throw new Error(opened.message);
  const header = plk.wavHeader(samples);
  if (!header) throw new Error(`${samples} samples would not fit in a WAV file`);
  try {
    mutes.forEach((muted, channel) => opened.player.setMute(channel, muted));
    yield header;
    for (let left = samples; left > 0; left -= 441000) {
      yield new Uint8Array(opened.player.render(Math.min(left, 441000)).buffer);
    }
  } finally {
    opened.player.release();
  }
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  let bytes;
  try {
    bytes = fs.readFileSync(options.song);
  } catch (error) {
    process.stderr.write(`render_wav: cannot read '${options.song}': ${error.message}\n`);
    process.exit(1);
  }
  const modulePath = fileURLToPath(new URL('./dist/plk.wasm', import.meta.url));
  const plk = PlkModule.fromModuleSync(new WebAssembly.Module(fs.readFileSync(modulePath)));
  const chunks = options.samples !== null
    ? playedSamples(plk, bytes, options.samples, options.mutes)
    : wavOfPasses(plk, bytes, options.loops || 1, options.mutes);
  try {
    for (const chunk of chunks) fs.writeSync(1, chunk);
  } catch (error) {
    process.stderr.write(`render_wav: cannot play '${options.song}': ${error.message}\n`);
    process.exit(1);
  }
}

main();
