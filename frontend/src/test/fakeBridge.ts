// A bridge for view tests: answers from a table (or a promise the test
// resolves later) and records every call with its arguments.
import type { Bridge } from "../bridge";
import { steadyStream } from "../bridge/eventStream";

export type Answer = unknown | ((...args: unknown[]) => unknown);

export interface FakeBridge extends Bridge {
  calls: { method: string; args: unknown[] }[];
  /** Names of the calls so far, in order. */
  called(): string[];
  answers: Record<string, Answer>;
}

export function fakeBridge(answers: Record<string, Answer> = {}): FakeBridge {
  const calls: { method: string; args: unknown[] }[] = [];
  const answer = (method: string, args: unknown[]) => {
    calls.push({ method, args });
    const entry = fake.answers[method];
    const value = typeof entry === "function" ? entry(...args) : (entry ?? null);
    return Promise.resolve(value as never);
  };
  const fake: FakeBridge = {
    calls,
    called: () => calls.map((entry) => entry.method),
    answers,
    kind: "none",
    call: ((method: string, ...args: unknown[]) => answer(method, args)) as Bridge["call"],
    on: () => () => undefined,
    onFolderPicker: () => () => undefined,
    answerFolderPicker: () => Promise.resolve(),
    stream: steadyStream,
    shell: {
      show: () => answer("Shell.Show", []),
      hide: () => answer("Shell.Hide", []),
      minimise: () => answer("Shell.Minimise", []),
      setSize: (w, h) => answer("Shell.SetSize", [w, h]),
      setPosition: (x, y) => answer("Shell.SetPosition", [x, y]),
      quit: () => answer("Shell.Quit", []),
      openURL: (url) => answer("Shell.OpenURL", [url]),
      startDrag: () => answer("Shell.StartDrag", []),
    },
  };
  return fake;
}

/** A promise with its resolve handle, for answers that arrive when the test says. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}
