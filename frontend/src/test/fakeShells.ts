// The three shells as the bridge meets them on a bare window: the GTK web view's
// message handler, WebView2's window.chrome.webview, and the browser shell's
// HTTP endpoints. Each keeps the exact texts the page sent and can answer every
// call as the backend would.
import { vi } from "vitest";
import type { Bridge, CallRecord, HostWindow, WebView2Host } from "../bridge";
import { createBridge } from "../bridge";
import { FakeEventSource } from "./fakeEventSource";

/** The answer record the backend would give to a call. */
export type Responder = (call: CallRecord) => unknown;

export function fakeWindow(extra: Record<string, unknown>) {
  const listeners = new Map<string, () => void>();
  const win = {
    location: { hash: "", reload: vi.fn() },
    document: {
      readyState: "loading",
      addEventListener: vi.fn(),
    },
    addEventListener: (name: string, run: () => void) => listeners.set(name, run),
    setTimeout: (run: () => void, ms: number) => setTimeout(run, ms),
    getComputedStyle: () => ({ getPropertyValue: () => "" }),
    Element: class {},
    // Present in every shell's window, so a stream opened where none belongs is seen.
    EventSource: FakeEventSource,
    ...extra,
  };
  const load = () => {
    win.document.readyState = "complete";
    listeners.get("load")?.();
  };
  return { win: win as unknown as HostWindow, load };
}

export interface FakeShell {
  bridge: Bridge;
  win: HostWindow;
  load(): void;
  /** Every call as the transport sent it, in order. */
  sent: string[];
  /** The same calls, parsed. */
  posted: CallRecord[];
}

/** Keeps a call's text and its parsed record; answers the record. */
function recordCall(shell: Pick<FakeShell, "sent" | "posted">, text: string) {
  shell.sent.push(text);
  const call = JSON.parse(text) as CallRecord;
  shell.posted.push(call);
  return call;
}

export function gtkShell(respond?: Responder) {
  const sent: string[] = [];
  const posted: CallRecord[] = [];
  const handler = {
    postMessage(text: string) {
      const call = recordCall({ sent, posted }, text);
      if (respond) queueMicrotask(() => receive(respond(call)));
    },
  };
  const { win, load } = fakeWindow({ webkit: { messageHandlers: { vellmarch: handler } } });
  // The GTK shell evaluates __vellmarchReceive(record) with the record as a literal.
  const receive = (record: unknown) => win.__vellmarchReceive?.(record);
  const bridge = createBridge(win);
  return { bridge, win, load, sent, posted, receive };
}

/** window.chrome.webview: what the page posts, and the shell's PostWebMessageAsJson. */
export class FakeWebView implements WebView2Host {
  readonly messages: unknown[] = [];
  private readonly listeners = new Set<(event: { data: unknown }) => void>();
  onPost: (message: unknown) => void = () => undefined;

  postMessage(message: unknown) {
    this.messages.push(message);
    this.onPost(message);
  }
  addEventListener(type: string, listener: (event: { data: unknown }) => void) {
    if (type === "message") this.listeners.add(listener);
  }
  /** The page gets the JSON parsed, as event.data of a "message" event. */
  postWebMessageAsJson(json: string) {
    const data: unknown = JSON.parse(json);
    for (const listener of [...this.listeners]) listener({ data });
  }
}

export function webView2Shell(respond?: Responder, extra: Record<string, unknown> = {}) {
  const sent: string[] = [];
  const posted: CallRecord[] = [];
  const webview = new FakeWebView();
  webview.onPost = (message) => {
    // The shell reads calls with TryGetWebMessageAsString: anything but text is lost.
    if (typeof message !== "string") throw new Error(`posted ${typeof message}, not text`);
    const call = recordCall({ sent, posted }, message);
    if (respond) queueMicrotask(() => receive(respond(call)));
  };
  const receive = (record: unknown) => webview.postWebMessageAsJson(JSON.stringify(record));
  const { win, load } = fakeWindow({ chrome: { webview }, ...extra });
  const bridge = createBridge(win);
  return { bridge, win, load, sent, posted, receive, webview };
}

export interface BrowserRequest {
  url: string;
  headers: Record<string, string>;
  body: unknown;
}

export function browserShell(
  status = 200,
  respond: Responder = (call) => ({ id: call.id, result: `${call.method} done` }),
) {
  const sent: string[] = [];
  const posted: CallRecord[] = [];
  const requests: BrowserRequest[] = [];
  const fetch = vi.fn(
    async (url: string, init: { headers: Record<string, string>; body: string }) => {
      const body: unknown = JSON.parse(init.body);
      requests.push({ url, headers: init.headers, body });
      const answer =
        url === "/_bridge/call" ? respond(recordCall({ sent, posted }, init.body)) : {};
      return { ok: status === 200, status, json: async () => answer };
    },
  );
  const { win, load } = fakeWindow({ fetch });
  win.location.hash = "#token=s3cr%20t";
  const bridge = createBridge(win);
  return { bridge, win, load, sent, posted, requests, source: FakeEventSource.last! };
}
