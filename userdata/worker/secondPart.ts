// The holder's side of the worker that reads a large file's second part.
// The worker starts when this is made, so it loads while the file is read;
// a worker that fails gives no sentence, as a failed holder does.
import type { LayerBody } from '../layerBody';
import type { PartOutcome, SecondPart } from '../splitRead';
import type { PartAnswer, PartRequest } from './partProtocol';

export function secondPartWorker(): SecondPart {
  const worker = new Worker(new URL('./partWorker.ts', import.meta.url), { type: 'module', name: 'ordavia-layer-part' });
  type Waiter = { ok: (value: never) => void; fail: (e: Error) => void };
  const waiting = new Map<PartAnswer['type'], Waiter>();
  const arrived = new Map<PartAnswer['type'], unknown>();
  let failure: Error | null = null;

  const wait = <T>(type: PartAnswer['type']): Promise<T> => {
    if (arrived.has(type)) {
      const value = arrived.get(type) as T;
      arrived.delete(type);
      return Promise.resolve(value);
    }
    if (failure) return Promise.reject(failure);
    return new Promise<T>((ok, fail) => waiting.set(type, { ok: ok as (value: never) => void, fail }));
  };
  const fail = (e: Error) => {
    failure = e;
    worker.terminate();
    for (const w of waiting.values()) w.fail(e);
    waiting.clear();
    arrived.clear();
  };

  worker.onmessage = (event: MessageEvent<PartAnswer>) => {
    const answer = event.data;
    const value =
      answer.type === 'outcome' ? answer.outcome : answer.type === 'text' ? answer.text : answer.type === 'body' ? answer.body : null;
    const waiter = waiting.get(answer.type);
    if (waiter) {
      waiting.delete(answer.type);
      waiter.ok(value as never);
    } else arrived.set(answer.type, value);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    fail(new Error(''));
  };
  worker.onmessageerror = () => fail(new Error(''));

  return {
    read(bytes, offset) {
      const copy = bytes.slice();
      worker.postMessage({ bytes: copy.buffer, offset } satisfies PartRequest, [copy.buffer]);
      return wait<PartOutcome>('outcome');
    },
    begun: () => wait<null>('begun').then(() => {}),
    text: () => wait<string>('text'),
    body: () => wait<LayerBody>('body'),
    stop: () => fail(new Error('')),
  };
}
