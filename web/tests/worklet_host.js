// The worklet's processor outside a browser: a stand-in for the
// AudioWorkletGlobalScope (registerProcessor, currentTime, a port) that
// loads web/plk_worklet.js itself and calls process() a quantum at a time,
// as the audio thread does. For the Node tests and the render-cost bench.
import { compiledModule } from './support.js';

const QUANTUM = 128;
let registered = null;

class StandInPort {
  constructor() {
    this.sent = [];
    this.onmessage = null;
  }

  postMessage(message) {
    this.sent.push(message);
  }
}

globalThis.sampleRate = 44100;
globalThis.currentTime = 0;
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = new StandInPort();
  }
};
globalThis.registerProcessor = (name, processorClass) => {
  registered = processorClass;
};
await import('../plk_worklet.js');

export class WorkletHost {
  constructor({ recordingAllowed = false, module = compiledModule } = {}) {
    this.processor = new registered({ processorOptions: { module, recordingAllowed } });
    this.frames = 0;
  }

  // A message from the page, delivered between quanta as a browser does.
  send(message) {
    this.processor.port.onmessage({ data: structuredClone(message) });
  }

  take(type) {
    return this.processor.port.sent.filter((m) => m.type === type);
  }

  // `quanta` quanta of output as the float samples the worklet wrote.
  run(quanta) {
    const out = new Float32Array(quanta * QUANTUM);
    for (let q = 0; q < quanta; q++) {
      const channel = new Float32Array(QUANTUM);
      this.step(channel);
      out.set(channel, q * QUANTUM);
    }
    return out;
  }

  // `quanta` quanta into one output array used again each time, keeping
  // nothing: the render-cost bench's way, which leaves out the copies and
  // allocations that run() makes for its caller, as a browser makes none.
  // The messages still collect in the port.
  runDiscarding(quanta) {
    const channel = new Float32Array(QUANTUM);
    for (let q = 0; q < quanta; q++) this.step(channel);
  }

  step(channel) {
    globalThis.currentTime = this.frames / globalThis.sampleRate;
    const alive = this.processor.process([], [[channel]], {});
    if (!alive) throw new Error('the processor asked to stop');
    this.frames += QUANTUM;
  }
}

// The 16-bit samples behind the worklet's float output (each was s / 32768,
// which is exact).
export function pcmOfFloats(floats) {
  return Int16Array.from(floats, (x) => Math.round(x * 32768));
}
