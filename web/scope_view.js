// The oscilloscope: the output's last samples drawn each frame on a canvas
// (an image with a label for screen readers), starting at a rising zero
// crossing so that a steady tone stands still.
const BACKGROUND = '#10141a';
const AXIS = '#2b3440';
const TRACE = '#7fe0a8';

export function createScope(canvas) {
  const data = new Float32Array(2048);
  const g = canvas.getContext('2d');

  function draw(analyser) {
    const { width, height } = canvas;
    g.fillStyle = BACKGROUND;
    g.fillRect(0, 0, width, height);
    g.strokeStyle = AXIS;
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(0, height / 2);
    g.lineTo(width, height / 2);
    g.stroke();
    if (!analyser) return;
    analyser.getFloatTimeDomainData(data);
    let from = 0;
    for (let i = 1; i < data.length / 2; i++) {
      if (data[i - 1] < 0 && data[i] >= 0) {
        from = i;
        break;
      }
    }
    const shown = data.length / 2;
    g.strokeStyle = TRACE;
    g.lineWidth = 1.5;
    g.beginPath();
    for (let i = 0; i < shown; i++) {
      const x = (i / (shown - 1)) * width;
      const y = height / 2 - data[from + i] * (height / 2 - 4);
      if (i === 0) g.moveTo(x, y);
      else g.lineTo(x, y);
    }
    g.stroke();
  }

  return { draw };
}
