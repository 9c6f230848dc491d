// A pattern cell as a tracker shows it, in the notation of `plk dump`:
// "key instrument volume effect param", the key and effect as their
// character (or $HH), the numbers as two hex digits, "." and ".." for none.
// The Node tests hold this against `plk dump` on every kind of cell.

const NO_KEY = 0;
const NO_INSTRUMENT = 0;
const NO_VOLUME = 255;
const NO_EFFECT = -1;
const NO_PARAM = 0;

// Characters that stand for themselves: "." means none, "$" starts an
// escape, "|" separates cells and "#" would start a comment.
function isPlainCharacter(code) {
  return code > 0x20 && code < 0x7f && code !== 0x2e && code !== 0x24 && code !== 0x7c && code !== 0x23;
}

function hexByte(value) {
  return (value & 0xff).toString(16).toUpperCase().padStart(2, '0');
}

// Three characters wide.
function formatCode(value, none) {
  if (value === none) return '.  ';
  if (isPlainCharacter(value)) return String.fromCharCode(value) + '  ';
  return '$' + hexByte(value);
}

function formatNumber(value, none) {
  return value === none ? '..' : hexByte(value);
}

export function formatCell(step) {
  return [
    formatCode(step.key, NO_KEY),
    formatNumber(step.instrument, NO_INSTRUMENT),
    formatNumber(step.volume, NO_VOLUME),
    formatCode(step.effect, NO_EFFECT),
    formatNumber(step.param, NO_PARAM),
  ].join(' ');
}

export function formatRowNumber(row) {
  return String(row).padStart(2, '0');
}

// The rows as `plk dump` prints them, without its comment header.
export function formatRows(steps) {
  const lines = [];
  for (let r = 0; r < steps[0].length; r++) {
    lines.push(formatRowNumber(r) + steps.map((channel) => ' | ' + formatCell(channel[r])).join(''));
  }
  return lines;
}
