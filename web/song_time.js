// Times of the song as the page and the embedded player show them: samples
// at the engine's rate as m:ss.mmm, and as m:ss for speech.
import { SAMPLE_RATE } from './plk_module.js';

export function formatTime(samples) {
  const ms = Math.floor((samples * 1000) / SAMPLE_RATE);
  const minutes = Math.floor(ms / 60000);
  const seconds = Math.floor((ms % 60000) / 1000);
  return `${minutes}:${String(seconds).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}`;
}

export function formatClock(samples) {
  const seconds = Math.floor(samples / SAMPLE_RATE);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
