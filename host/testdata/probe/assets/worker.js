import { sum } from './sum.js';

self.onmessage = (event) => {
  self.postMessage('worker:' + sum(event.data[0], event.data[1]));
};
