// Where the song data lies in a text that holds one: the characters the
// decoder reads (from its start marker, whole groups of four base64url
// characters, up to the pad, the first character outside the alphabet, or
// the most the decoder's buffer takes), so that a link can carry the song
// and none of the words around it. Mirrors song/song_text.cpp and
// song/base64_star.cpp; the Node tests hold it against the module.

const ALPHABET = /[A-Za-z0-9\-_]/;
const PAD = 0x2a; // "*"
// The compressed bytes the decoder keeps (COMPRESSED_BUFFER_SIZE).
const COMPRESSED_BYTES = 1280;

function isStartMarker(bytes, i) {
  // "e", "N" and a byte of "o" or above read as a signed byte ("o".."\x7f").
  return bytes[i] === 0x65 && bytes[i + 1] === 0x4e && bytes[i + 2] >= 0x6f && bytes[i + 2] < 0x80;
}

const inAlphabet = (byte) => byte !== undefined && byte < 0x80 && ALPHABET.test(String.fromCharCode(byte));

// { start, end } of the song data in `bytes` (a Uint8Array), or null when
// there is no start marker. `cutAt` is where a group stopped short of four
// characters of the alphabet (-1 when the data ended at its pad or at a
// group boundary), for the hint about a line break.
export function songDataSpan(bytes) {
  let start = -1;
  for (let i = 0; i + 2 < bytes.length; i++) {
    if (isStartMarker(bytes, i)) {
      start = i;
      break;
    }
  }
  if (start < 0) return null;
  let at = start;
  let written = 0;
  for (;;) {
    const [c1, c2, c3, c4] = [bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]];
    const pad3 = c3 === PAD;
    const pad4 = c4 === PAD;
    const whole = inAlphabet(c1) && inAlphabet(c2) && (inAlphabet(c3) || pad3) && (inAlphabet(c4) || pad4);
    if (!whole) return { start, end: at, cutAt: at < bytes.length ? at : -1 };
    written += pad3 ? 1 : pad4 ? 2 : 3;
    at += 4;
    if (pad4 || written >= COMPRESSED_BYTES || at >= bytes.length) return { start, end: at, cutAt: -1 };
  }
}

// The song data alone, or null when there is none.
export function songDataOf(bytes) {
  const span = songDataSpan(bytes);
  return span ? bytes.subarray(span.start, span.end) : null;
}

// A hint for data that did not decode: a line break or a space inside the
// song's text (a mail program or an editor that wraps lines) stops the
// data there although more of it follows.
export function breakInSongData(bytes) {
  const span = songDataSpan(bytes);
  if (!span || span.cutAt < 0) return null;
  // The group that stopped holds a few characters of the data, then the break.
  let gap = span.cutAt;
  while (gap < span.cutAt + 3 && inAlphabet(bytes[gap])) gap++;
  let after = gap;
  while (after < bytes.length && [0x0a, 0x0d, 0x20, 0x09].includes(bytes[after])) after++;
  if (after === gap || !inAlphabet(bytes[after])) return null;
  const line = 1 + bytes.subarray(0, gap).filter((b) => b === 0x0a).length;
  const kind = bytes.subarray(gap, after).some((b) => b === 0x0a || b === 0x0d) ? 'a line break' : 'a space';
  return `the song's text is split by ${kind} (line ${line}); join it into one line and open it again`;
}
