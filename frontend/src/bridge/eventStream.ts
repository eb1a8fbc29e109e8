// The browser shell's event stream, kept open for the page's whole life. An
// EventSource asks again by itself after a dropped stream, but a refused one
// (any answer but 200) leaves it closed for good: then a new one is opened
// after a pause that doubles up to a cap, and shrinks back once a stream opens.

/**
 * "connecting" until the first stream opens, "open" while one is, "retrying"
 * from the first failure until a stream opens again; "ended" for good once the
 * launcher said it ends.
 */
export type StreamState = "connecting" | "open" | "retrying" | "ended";

export interface StreamStatus {
  state(): StreamState;
  /** Calls back on every change of state; answers the unsubscribe. */
  subscribe(callback: () => void): () => void;
}

export const FIRST_RETRY_MS = 500;
export const MAX_RETRY_MS = 10_000;

// EventSource.CLOSED, read as a number so any EventSource-like class will do.
const CLOSED = 2;

/** Shells that hand events over without a stream never lose it. */
export const steadyStream: StreamStatus = {
  state: () => "open",
  subscribe: () => () => undefined,
};

/** A stream that stays as it is, for shells that end with their window. */
export function steadyKept(): KeptStream {
  return { status: steadyStream, opened: Promise.resolve(), end: () => undefined };
}

export interface StreamHost {
  EventSource: typeof EventSource;
  setTimeout(run: () => void, ms: number): unknown;
}

export interface KeptStream {
  status: StreamStatus;
  /** Resolves when the first stream opens. */
  opened: Promise<void>;
  /** The launcher has ended: the stream closes and is never asked for again. */
  end(): void;
}

export function keepStreamOpen(
  host: StreamHost,
  url: string,
  receive: (data: string) => void,
): KeptStream {
  const watchers = new Set<() => void>();
  let state: StreamState = "connecting";
  let pause = FIRST_RETRY_MS;
  let resolveOpened: () => void = () => undefined;
  const opened = new Promise<void>((resolve) => (resolveOpened = resolve));

  let current: EventSource | null = null;
  const become = (next: StreamState) => {
    if (state === next || state === "ended") return;
    state = next;
    for (const watcher of [...watchers]) watcher();
  };

  const connect = () => {
    if (state === "ended") return;
    const source = new host.EventSource(url);
    current = source;
    source.onopen = () => {
      pause = FIRST_RETRY_MS;
      become("open");
      resolveOpened();
    };
    source.onmessage = (message: MessageEvent<string>) => receive(message.data);
    source.onerror = () => {
      become("retrying");
      // Still CONNECTING: the browser is already asking again.
      if (source.readyState !== CLOSED) return;
      source.onopen = source.onmessage = source.onerror = null;
      source.close();
      host.setTimeout(connect, pause);
      pause = Math.min(pause * 2, MAX_RETRY_MS);
    };
  };
  connect();

  const end = () => {
    become("ended");
    if (!current) return;
    current.onopen = current.onmessage = current.onerror = null;
    current.close();
    current = null;
  };

  return {
    end,
    status: {
      state: () => state,
      subscribe(callback) {
        watchers.add(callback);
        return () => watchers.delete(callback);
      },
    },
    opened,
  };
}
