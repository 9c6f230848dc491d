// The keys of the player page, those of `plk play`: a table that both
// handles a key and lists the keys on the page.
export const PLAYER_KEYS = [
  { keys: ['Space'], shown: 'Space', what: 'play / pause', act: (p) => p.togglePlay() },
  { keys: ['1', '2', '3', '4'], shown: '1 2 3 4', what: 'mute / unmute A, B, Bass, Drums', act: (p, key) => p.setMute(Number(key) - 1, !p.mutes[Number(key) - 1]) },
  { keys: ['0'], shown: '0', what: 'unmute every channel', act: (p) => p.mutes.forEach((muted, c) => muted && p.setMute(c, false)) },
  { keys: ['o', 'O'], shown: 'o', what: 'play once (end with this pass) / loop for ever', act: (p) => p.setPlayOnce(!p.playOnce) },
  { keys: ['ArrowLeft', 'ArrowRight'], shown: '← →', what: '5 seconds back / on', act: (p, key) => p.seekBy(key === 'ArrowLeft' ? -5 : 5) },
  { keys: ['ArrowDown', 'ArrowUp'], shown: '↓ ↑', what: 'one pattern pass back / on', act: (p, key) => p.seekPass(key === 'ArrowDown' ? -1 : 1) },
  { keys: ['Home'], shown: 'Home', what: 'back to the start', act: (p) => p.seek(0) },
];

const KEY_NAMES = { ' ': 'Space' };

// The entry for a keydown, or null.
export function playerKeyOf(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const key = KEY_NAMES[event.key] || event.key;
  const entry = PLAYER_KEYS.find((k) => k.keys.includes(key));
  return entry ? { entry, key } : null;
}
