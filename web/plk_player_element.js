// <plk-player>: a compact player any web page can hold with one script tag,
//
//   <script type="module" src="https://example.org/in_plk/plk_player_element.js"></script>
//   <plk-player src="song.plk"></plk-player>
//   <plk-player>eNo…the song's text…</plk-player>
//
// Play/pause, the time, a seek bar and the four mutes, over a PlkPlayer of
// its own. `src` is fetched relative to the page; without it the element's
// text is the song. A song that does not open shows its message in place.
import { CHANNEL_NAMES } from './plk_module.js';
import { PlayerState, PlkPlayer } from './plk_player.js';
import { bindTransport } from './transport_view.js';

const STYLE = `
:host { display: inline-block; max-width: 100%; font: 14px/1.4 system-ui, "DejaVu Sans", sans-serif;
  color: #dfe5ec; background: #20262e; border: 1px solid #6f7b88; border-radius: 6px; padding: 8px 10px; }
.bar { display: flex; flex-wrap: wrap; align-items: center; gap: 8px; }
button { font: inherit; color: inherit; background: #181c22; border: 1px solid #6f7b88; border-radius: 4px; padding: 4px 10px; min-width: 4.5em; cursor: pointer; }
button:disabled { color: #9aa6b3; cursor: default; }
button:focus-visible, input:focus-visible { outline: 2px solid #7fe0a8; outline-offset: 2px; }
input[type="range"] { flex: 1 1 8em; min-width: 0; accent-color: #7fe0a8; }
input[type="checkbox"] { accent-color: #7fe0a8; }
.time { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.9em; }
.mutes { display: flex; flex-wrap: wrap; gap: 8px; border: 0; padding: 0; margin: 6px 0 0; min-width: 0; }
.mutes legend { float: left; margin-right: 4px; color: #9aa6b3; }
.message { margin: 6px 0 0; color: #9aa6b3; }
.message.error { color: #ff8a80; }
.visually-hidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
`;

function template(label) {
  const mutes = CHANNEL_NAMES.map((name) => `<label><input type="checkbox"> ${name}</label>`).join('');
  return `<style>${STYLE}</style>
<div class="bar" role="group" aria-label="${label}">
  <button class="play" type="button" disabled>Play</button>
  <input class="seek" type="range" min="0" max="0" step="1" value="0" disabled aria-label="Position">
  <span class="time">0:00.000 / 0:00.000</span>
</div>
<fieldset class="mutes"><legend>Mute</legend>${mutes}</fieldset>
<p class="message" role="status"></p>
<span class="note visually-hidden" aria-live="polite"></span>`;
}

class PlkPlayerElement extends HTMLElement {
  connectedCallback() {
    if (this.shadowRoot) return;
    const root = this.attachShadow({ mode: 'open' });
    const label = this.getAttribute('aria-label') || this.getAttribute('title') || 'Song player';
    root.innerHTML = template(label.replace(/[<>&"]/g, ''));
    this.message = root.querySelector('.message');
    this.start(root).catch((error) => this.say(`The player could not start: ${error.message}.`, true));
  }

  say(text, isError = false) {
    this.message.textContent = text;
    this.message.classList.toggle('error', isError);
  }

  async songBytes() {
    const src = this.getAttribute('src');
    if (!src) return new TextEncoder().encode(this.textContent.trim());
    const response = await fetch(new URL(src, document.baseURI));
    if (!response.ok) throw new Error(`"${src}" did not load (${response.status})`);
    return new Uint8Array(await response.arrayBuffer());
  }

  async start(root) {
    const [player, bytes] = await Promise.all([PlkPlayer.create(), this.songBytes()]);
    this.player = player;
    const opened = player.open(bytes);
    if (!opened.ok) {
      this.say(`Cannot open the song: ${opened.message}.`, true);
      return;
    }
    bindTransport(player, {
      play: root.querySelector('.play'),
      seek: root.querySelector('.seek'),
      time: root.querySelector('.time'),
      mutes: [...root.querySelectorAll('.mutes input')],
      announce: root.querySelector('.note'),
    });
    player.addEventListener('error', (event) => this.say(event.message, true));
    player.addEventListener('state', () => {
      if (player.state === PlayerState.STARTING) this.say('Starting sound…');
      else if (player.state === PlayerState.FINISHED) this.say('Finished.');
      else if (player.state === PlayerState.PLAYING || player.state === PlayerState.PAUSED) this.say('');
    });
    this.dataset.ready = 'true';
  }
}

if (!customElements.get('plk-player')) customElements.define('plk-player', PlkPlayerElement);
