// A song in a link: the file's bytes after "#", every byte that a fragment
// may hold as itself (song text is base64url with "*" as pad, so a whole
// song stays readable) and every other byte as %HH. Reading a fragment
// gives back exactly the file's bytes.

const PLAIN = /[A-Za-z0-9\-_.~*]/;

export function fragmentOfSong(bytes) {
  let text = '';
  for (const byte of bytes) {
    const ch = String.fromCharCode(byte);
    text += byte < 0x80 && PLAIN.test(ch) ? ch : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
  }
  return text;
}

function hexValue(text) {
  return /^[0-9A-Fa-f]{2}$/.test(text) ? parseInt(text, 16) : -1;
}

// The bytes of a fragment (without its "#"). %HH is the byte HH; anything
// else, typed by hand or left unescaped by the browser, is its UTF-8 bytes.
export function songOfFragment(fragment) {
  const encoder = new TextEncoder();
  const bytes = [];
  for (let i = 0; i < fragment.length; i++) {
    const byte = fragment[i] === '%' ? hexValue(fragment.slice(i + 1, i + 3)) : -1;
    if (byte >= 0) {
      bytes.push(byte);
      i += 2;
      continue;
    }
    const code = fragment.codePointAt(i);
    const ch = String.fromCodePoint(code);
    if (ch.length === 2) i++;
    bytes.push(...encoder.encode(ch));
  }
  return new Uint8Array(bytes);
}
