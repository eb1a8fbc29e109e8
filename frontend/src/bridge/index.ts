// The page's one door to the launcher. It detects which shell hosts the page
// (a desktop web view, WebKitGTK or WebView2, or a plain browser over loopback
// HTTP), carries calls and events over that shell's transport, and is the only
// code that touches the shells' window globals.
import type {
  ArgsOf,
  CallRecord,
  EventName,
  Events,
  IncomingRecord,
  MethodName,
  ResultOf,
} from "./contract";
import type { KeptStream, StreamHost, StreamStatus } from "./eventStream";
import { keepStreamOpen, steadyKept } from "./eventStream";

export type * from "./contract";
export type { StreamState, StreamStatus } from "./eventStream";

export type ShellKind = "desktop" | "browser" | "none";

type Receive = (record: unknown) => void;

interface Transport {
  readonly kind: ShellKind;
  post(call: CallRecord, receive: Receive): void;
  /** Starts carrying events; its promise resolves once they can reach the page. */
  open(receive: Receive): KeptStream;
  answerFolderPicker(path: string): Promise<void>;
}

interface WebkitHandler {
  postMessage(text: string): void;
}

/** What WebView2 puts on the page as window.chrome.webview. */
export interface WebView2Host {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

/** The globals the shells read or define on the page's window. */
export type HostWindow = Window &
  StreamHost & {
    Element: typeof Element;
    webkit?: { messageHandlers?: { vellmarch?: WebkitHandler } };
    __vellmarchReceive?: (record: unknown) => void;
    chrome?: { webview?: WebView2Host };
  };

/**
 * A desktop web view: calls go out as JSON text, answers and events come back
 * one record at a time through `listen`, with no stream that could be lost.
 */
function desktopTransport(send: (text: string) => void, listen: (receive: Receive) => void) {
  const transport: Transport = {
    kind: "desktop",
    post(call) {
      send(JSON.stringify(call));
    },
    open(receive) {
      listen(receive);
      return steadyKept();
    },
    // The desktop shells show their own native folder chooser.
    answerFolderPicker: () => Promise.resolve(),
  };
  return transport;
}

function gtkTransport(win: HostWindow, handler: WebkitHandler): Transport {
  return desktopTransport(
    (text) => handler.postMessage(text),
    // The shell evaluates __vellmarchReceive(record) for every answer and event.
    (receive) => (win.__vellmarchReceive = (record) => receive(record)),
  );
}

function webView2Transport(webview: WebView2Host): Transport {
  return desktopTransport(
    (text) => webview.postMessage(text),
    // The shell posts each record as JSON, which arrives parsed in event.data.
    (receive) => webview.addEventListener("message", (event) => receive(event.data)),
  );
}

function browserTransport(win: HostWindow, token: string): Transport {
  const headers = { "Content-Type": "application/json", "X-Bridge-Token": token };
  return {
    kind: "browser",
    post(call, receive) {
      win
        .fetch("/_bridge/call", { method: "POST", headers, body: JSON.stringify(call) })
        .then((response) => {
          if (!response.ok) throw new Error(`bridge call answered ${response.status}`);
          return response.json();
        })
        .then(receive)
        .catch((e: unknown) => receive({ id: call.id, error: errorText(e) }));
    },
    open(receive) {
      return keepStreamOpen(win, `/_bridge/events?token=${encodeURIComponent(token)}`, receive);
    },
    async answerFolderPicker(path) {
      await win.fetch("/_bridge/folder-picker", {
        method: "POST",
        headers,
        body: JSON.stringify({ path }),
      });
    },
  };
}

function noShellTransport(): Transport {
  return {
    kind: "none",
    post(call, receive) {
      queueMicrotask(() => receive({ id: call.id, error: "no launcher shell" }));
    },
    open: () => steadyKept(),
    answerFolderPicker: () => Promise.resolve(),
  };
}

function tokenFromFragment(win: HostWindow): string {
  const fragment = win.location.hash.replace(/^#/, "");
  return new URLSearchParams(fragment).get("token") ?? "";
}

function detectTransport(win: HostWindow): Transport {
  const handler = win.webkit?.messageHandlers?.vellmarch;
  if (handler && typeof handler.postMessage === "function") return gtkTransport(win, handler);
  const webview = win.chrome?.webview;
  if (
    webview &&
    typeof webview.postMessage === "function" &&
    typeof webview.addEventListener === "function"
  )
    return webView2Transport(webview);
  const token = tokenFromFragment(win);
  if (token) return browserTransport(win, token);
  return noShellTransport();
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The page opens only web addresses; anything else never reaches the shell. */
export function isWebAddress(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:";
  } catch {
    return false;
  }
}

function parseRecord(raw: unknown): IncomingRecord | null {
  let value = raw;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return null;
    }
  }
  if (typeof value !== "object" || value === null) return null;
  return value as IncomingRecord;
}

interface Pending {
  resolve(value: unknown): void;
  reject(message: string): void;
}

export class BridgeError extends Error {
  constructor(
    readonly method: string,
    message: string,
  ) {
    super(`${method}: ${message}`);
    this.name = "BridgeError";
  }
}

export interface Bridge {
  readonly kind: ShellKind;
  call<M extends MethodName>(method: M, ...args: ArgsOf<M>): Promise<ResultOf<M>>;
  on<E extends EventName>(event: E, callback: (data: Events[E]) => void): () => void;
  /**
   * The browser shell asks the page for a folder, starting at `path` ("" for none); answer
   * with answerFolderPicker.
   */
  onFolderPicker(callback: (title: string, path: string) => void): () => void;
  answerFolderPicker(path: string): Promise<void>;
  /** Whether events can reach the page: the browser shell's stream may be lost for a while. */
  readonly stream: StreamStatus;
  readonly shell: ShellOperations;
}

export interface ShellOperations {
  show(): Promise<null>;
  hide(): Promise<null>;
  minimise(): Promise<null>;
  setSize(width: number, height: number): Promise<null>;
  setPosition(x: number, y: number): Promise<null>;
  quit(): Promise<null>;
  openURL(url: string): Promise<null>;
  startDrag(): Promise<null>;
}

export function createBridge(win: HostWindow): Bridge {
  const transport = detectTransport(win);
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<(data: unknown) => void>>();
  const folderPickers = new Set<(title: string, path: string) => void>();
  let nextId = 1;

  const receive: Receive = (raw) => {
    const record = parseRecord(raw);
    if (!record) return;
    if ("event" in record) {
      deliverEvent(record.event, record.data);
      return;
    }
    const waiting = pending.get(record.id);
    if (!waiting) return;
    pending.delete(record.id);
    if ("error" in record) waiting.reject(String(record.error));
    else waiting.resolve(record.result ?? null);
  };

  function deliverEvent(name: string, data: unknown) {
    if (name === "shell:reload") {
      win.location.reload();
      return;
    }
    if (name === "shell:ended") {
      kept.end();
      return;
    }
    if (name === "shell:folder-picker") {
      const request = data as { title?: unknown; path?: unknown } | null;
      const text = (value: unknown) => (typeof value === "string" ? value : "");
      // Nobody to ask: answer as cancelled so the backend never waits forever.
      if (folderPickers.size === 0) void transport.answerFolderPicker("");
      for (const picker of [...folderPickers]) picker(text(request?.title), text(request?.path));
      return;
    }
    for (const callback of [...(listeners.get(name) ?? [])]) {
      try {
        callback(data);
      } catch (e) {
        console.error(`listener of ${name} failed:`, e);
      }
    }
  }

  function call<M extends MethodName>(method: M, ...args: ArgsOf<M>): Promise<ResultOf<M>> {
    if (method === "Shell.OpenURL" && !isWebAddress(String(args[0] ?? ""))) {
      return Promise.reject(new BridgeError(method, "only http and https addresses open"));
    }
    const id = nextId++;
    return new Promise<ResultOf<M>>((resolve, reject) => {
      pending.set(id, {
        resolve: resolve as (value: unknown) => void,
        reject: (message) => reject(new BridgeError(method, message)),
      });
      transport.post({ id, method, args }, receive);
    });
  }

  const kept = transport.open(receive);

  const bridge: Bridge = {
    kind: transport.kind,
    call,
    on(event, callback) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = callback as (data: unknown) => void;
      set.add(entry);
      return () => set.delete(entry);
    },
    onFolderPicker(callback) {
      folderPickers.add(callback);
      return () => folderPickers.delete(callback);
    },
    answerFolderPicker: (path) => transport.answerFolderPicker(path),
    stream: kept.status,
    shell: {
      show: () => call("Shell.Show"),
      hide: () => call("Shell.Hide"),
      minimise: () => call("Shell.Minimise"),
      setSize: (width, height) => call("Shell.SetSize", width, height),
      setPosition: (x, y) => call("Shell.SetPosition", x, y),
      quit: () => call("Shell.Quit"),
      openURL: (url) => call("Shell.OpenURL", url),
      startDrag: () => call("Shell.StartDrag"),
    },
  };

  if (transport.kind === "desktop") watchDragRegion(win, bridge);
  if (transport.kind !== "none") {
    whenLoaded(win, () => {
      void kept.opened.then(() => call("Shell.DomReady")).catch(() => undefined);
    });
  }
  return bridge;
}

function whenLoaded(win: HostWindow, run: () => void) {
  if (win.document.readyState === "complete") queueMicrotask(run);
  else win.addEventListener("load", run, { once: true });
}

// The desktop shell moves the window from the press it recorded last; the page
// only says when that press landed on the drag region.
function watchDragRegion(win: HostWindow, bridge: Bridge) {
  win.document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof win.Element)) return;
    const marker = win.getComputedStyle(target).getPropertyValue("--launcher-draggable");
    if (marker.trim() === "drag") void bridge.shell.startDrag().catch(() => undefined);
  });
}

export const bridge: Bridge = createBridge(window as HostWindow);
