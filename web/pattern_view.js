// The pattern as a table, in the notation of `plk dump`, whose playing row
// is marked (aria-current, and a highlight) and kept in the middle of its
// scrolling box. The table's header row stays on top of the box while the
// rows scroll under it, and moves sideways with its columns.
import { formatCell, formatRowNumber } from './pattern_text.js';
import { CHANNEL_NAMES } from './plk_module.js';

export function createPatternView(box) {
  const table = document.createElement('table');
  table.className = 'pattern-table';
  const caption = document.createElement('caption');
  caption.className = 'visually-hidden';
  caption.textContent = 'Pattern: 64 rows of the four channels; the playing row is marked as current';
  const head = document.createElement('thead');
  const headRow = document.createElement('tr');
  for (const name of ['Row', ...CHANNEL_NAMES]) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = name;
    headRow.append(th);
  }
  head.append(headRow);
  const body = document.createElement('tbody');
  table.append(caption, head, body);
  box.replaceChildren(table);

  let rows = [];
  let current = -1;

  function show(steps) {
    rows = [];
    current = -1;
    for (let r = 0; r < steps[0].length; r++) {
      const tr = document.createElement('tr');
      const number = document.createElement('th');
      number.scope = 'row';
      number.className = 'row-number';
      number.textContent = formatRowNumber(r);
      tr.append(number);
      steps.forEach((channel, c) => {
        const td = document.createElement('td');
        td.className = `cell channel-${c}`;
        td.textContent = formatCell(channel[r]);
        tr.append(td);
      });
      rows.push(tr);
    }
    body.replaceChildren(...rows);
  }

  function highlight(row) {
    if (row === current) return;
    const previous = rows[current];
    if (previous) {
      previous.classList.remove('playing');
      previous.removeAttribute('aria-current');
    }
    current = row;
    const tr = rows[row];
    if (!tr) return;
    tr.classList.add('playing');
    tr.setAttribute('aria-current', 'true');
    const boxRect = box.getBoundingClientRect();
    const rowRect = tr.getBoundingClientRect();
    box.scrollTop += rowRect.top - boxRect.top - (box.clientHeight - rowRect.height) / 2;
  }

  return { show, highlight };
}
