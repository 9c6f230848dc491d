// The messages between the page's player (plk_player.js) and its
// AudioWorkletProcessor (plk_worklet.js), named once for both sides.
//
// To the worklet: LOAD {bytes, mutes, playOnce}, PLAY, PAUSE, STOP,
// SEEK {position, seek (its number, counted by the page)}, MUTE {channel, muted}, PLAY_ONCE {on}, and for the Node
// tests of the worklet RECORD {on} and TAKE_RECORDING.
// From the worklet: LOADED, STATUS {time, playing, position, row,
// patternEnds, finished, seeks (the number of the last seek it took)}, FINISHED, ERROR {message}, RECORDING.

export const PROCESSOR_NAME = 'plk-player';

export const ToWorklet = Object.freeze({
  LOAD: 'load',
  PLAY: 'play',
  PAUSE: 'pause',
  STOP: 'stop',
  SEEK: 'seek',
  MUTE: 'mute',
  PLAY_ONCE: 'playOnce',
  RECORD: 'record',
  TAKE_RECORDING: 'takeRecording',
});

export const FromWorklet = Object.freeze({
  LOADED: 'loaded',
  STATUS: 'status',
  FINISHED: 'finished',
  ERROR: 'error',
  RECORDING: 'recording',
});
