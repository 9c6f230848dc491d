// The transport over a PlkPlayer: the Play/Pause button, Stop, play once,
// the mutes, the seek bar and the time. The player page and <plk-player>
// give it their own elements (any but `play`, `seek` and `time` may be
// missing). The seek bar moves in seconds over the stream and says where
// it is in words; `announce`, when given, is a polite live region that
// hears of a pause and of each new pass, never of every row.
import { PlayerState } from './plk_player.js';
import { SAMPLE_RATE } from './plk_module.js';
import { formatClock, formatTime } from './song_time.js';

export function bindTransport(player, controls) {
  const { play, stop, playOnce, mutes = [], seek, time, announce } = controls;
  let dragging = false;
  let announcedPass = 0;

  const say = (text) => {
    if (announce) announce.textContent = text;
  };

  // "0:05 of 0:07, pass 1" for a position of the stream.
  const placeOf = (position) => {
    let k = 0;
    for (let next = player.passStart(1); next !== null && next <= position; next = player.passStart(k + 1)) k++;
    const pass = player.pass(k);
    return { pass, words: `${formatClock(position - pass.start)} of ${formatClock(pass.end - pass.start)}, pass ${k + 1}` };
  };

  const showPosition = () => {
    if (!player.song) return;
    const pass = player.pass(player.patternEnds);
    const inPass = Math.min(player.position - pass.start, pass.end - pass.start);
    const passText = pass.index > 0 ? ` · pass ${pass.index + 1}` : '';
    time.textContent = `${formatTime(inPass)} / ${formatTime(pass.end - pass.start)}${passText}`;
    if (!dragging) {
      seek.max = String(Math.floor(player.streamEnd() / SAMPLE_RATE));
      seek.value = String(Math.floor(player.position / SAMPLE_RATE));
      seek.setAttribute('aria-valuetext', placeOf(player.position).words);
    }
    if (player.state === PlayerState.PLAYING && pass.index !== announcedPass) say(`Pass ${pass.index + 1}`);
    announcedPass = pass.index;
  };

  const showState = () => {
    const sounding = player.sounding;
    play.textContent = sounding ? 'Pause' : 'Play';
    const empty = !player.song;
    for (const control of [play, stop, seek]) if (control) control.disabled = empty;
    if (playOnce) playOnce.checked = player.playOnce;
    mutes.forEach((box, channel) => {
      box.checked = player.mutes[channel];
    });
    if (player.state === PlayerState.PAUSED) say(`Paused at ${placeOf(player.position).words}, row ${player.row}`);
    if (player.state === PlayerState.FINISHED) say('Finished');
  };

  play.addEventListener('click', () => player.togglePlay().catch((error) => player.fail(String(error.message || error))));
  if (stop) stop.addEventListener('click', () => player.stop());
  if (playOnce) playOnce.addEventListener('change', () => player.setPlayOnce(playOnce.checked));
  mutes.forEach((box, channel) => box.addEventListener('change', () => player.setMute(channel, box.checked)));
  seek.addEventListener('input', () => {
    dragging = true;
    const target = Number(seek.value) * SAMPLE_RATE;
    seek.setAttribute('aria-valuetext', placeOf(target).words);
  });
  seek.addEventListener('change', () => {
    dragging = false;
    player.seek(Number(seek.value) * SAMPLE_RATE);
  });
  player.addEventListener('position', showPosition);
  player.addEventListener('state', () => {
    showState();
    showPosition();
  });
  showState();
  showPosition();
}
