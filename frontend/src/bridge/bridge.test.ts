import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostWindow } from ".";
import { createBridge } from ".";
import { FakeEventSource } from "../test/fakeEventSource";
import { browserShell, FakeWebView, fakeWindow, gtkShell, webView2Shell } from "../test/fakeShells";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

const desktop = () => gtkShell();

describe("desktop shell", () => {
  it("posts calls as JSON and settles them from the records the shell hands back", async () => {
    const { bridge, posted, receive } = desktop();
    expect(bridge.kind).toBe("desktop");
    const check = bridge.call("CheckGameUpdate", true);
    const unknown = bridge.call("GameRunCheck");
    expect(posted).toEqual([
      { id: 1, method: "CheckGameUpdate", args: [true] },
      { id: 2, method: "GameRunCheck", args: [] },
    ]);
    // Answers may come in any order.
    receive({ id: 2, error: "unknown method" });
    receive({
      id: 1,
      result: { currentVersion: "1.0", error: "", isFirstFetch: false, totalUpdateSize: 0 },
    });
    await expect(check).resolves.toMatchObject({ currentVersion: "1.0" });
    await expect(unknown).rejects.toThrow(/GameRunCheck: unknown method/);
  });

  it("delivers events to every listener until it unsubscribes", () => {
    const { bridge, receive } = desktop();
    const first = vi.fn();
    const second = vi.fn();
    const stop = bridge.on("game-check-progress", first);
    bridge.on("game-check-progress", second);
    receive({ event: "game-check-progress", data: { total: 10, verified: 3 } });
    stop();
    receive({ event: "game-check-progress", data: { total: 10, verified: 4 } });
    receive({ event: "game-update-progress", data: { total: 1, downloaded: 1, speed: 0 } });
    expect(first.mock.calls).toEqual([[{ total: 10, verified: 3 }]]);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("ignores records it cannot read and answers nobody asked for", () => {
    const { receive } = desktop();
    expect(() => {
      receive("not json");
      receive(null);
      receive({ id: 99, result: 1 });
    }).not.toThrow();
  });

  it("tells the shell DomReady once, after the document has loaded", async () => {
    const { posted, load } = desktop();
    await flush();
    expect(posted).toEqual([]);
    load();
    await flush();
    expect(posted.map((call) => call.method)).toEqual(["Shell.DomReady"]);
  });

  it.each(["file:///etc/passwd", "javascript:alert(1)", "vellmarch://x", "not a url", ""])(
    "refuses to open %j",
    async (url) => {
      const { bridge, posted } = desktop();
      await expect(bridge.shell.openURL(url)).rejects.toThrow(/http/);
      await expect(bridge.call("Shell.OpenURL", url)).rejects.toThrow(/http/);
      expect(posted).toEqual([]);
    },
  );

  it("opens web addresses and carries the shell operations' arguments", () => {
    const { bridge, posted } = desktop();
    void bridge.shell.openURL("https://vellmarch.example/news?id=1");
    void bridge.shell.setSize(1216, 728);
    void bridge.shell.setPosition(0, 0);
    expect(posted.map(({ method, args }) => [method, args])).toEqual([
      ["Shell.OpenURL", ["https://vellmarch.example/news?id=1"]],
      ["Shell.SetSize", [1216, 728]],
      ["Shell.SetPosition", [0, 0]],
    ]);
  });
});

describe("WebView2 shell", () => {
  it("posts each call as JSON text and settles it from the record in event.data", async () => {
    const { bridge, webview, receive } = webView2Shell();
    expect(bridge.kind).toBe("desktop");
    const speed = bridge.call("SetMaxDownloadSpeed", 2048);
    const config = bridge.call("GetConfig");
    expect(webview.messages).toEqual([
      '{"id":1,"method":"SetMaxDownloadSpeed","args":[2048]}',
      '{"id":2,"method":"GetConfig","args":[]}',
    ]);
    receive({ id: 2, error: "config unreadable" });
    receive({ id: 1, result: 2048 });
    await expect(speed).resolves.toBe(2048);
    await expect(config).rejects.toThrow(/GetConfig: config unreadable/);
  });

  it("delivers events, reloads and leaves the folder dialog to the shell", () => {
    const { bridge, receive, win, webview } = webView2Shell();
    const progress = vi.fn();
    bridge.on("app-update-progress", progress);
    receive({ event: "app-update-progress", data: { total: 4, downloaded: 2, speed: 1 } });
    receive({ event: "shell:folder-picker", data: { title: "Change Path" } });
    receive({ event: "shell:reload", data: null });
    expect(progress).toHaveBeenCalledWith({ total: 4, downloaded: 2, speed: 1 });
    expect(win.location.reload).toHaveBeenCalledOnce();
    expect(webview.messages).toEqual([]);
  });

  it("tells the shell DomReady once loaded and opens no event stream", async () => {
    FakeEventSource.made = [];
    const { bridge, posted, load } = webView2Shell();
    await flush();
    expect(posted).toEqual([]);
    load();
    await flush();
    expect(posted.map((call) => call.method)).toEqual(["Shell.DomReady"]);
    expect(bridge.stream.state()).toBe("open");
    expect(FakeEventSource.made).toEqual([]);
  });
});

describe("choice of shell", () => {
  const handler = { postMessage: vi.fn() };
  const webkit = { messageHandlers: { vellmarch: handler } };
  const token = "#token=t";
  it.each([
    ["GTK before WebView2 and the token", { webkit, webview: true, token }, "gtk"],
    ["WebView2 before the token", { webview: true, token }, "webview2"],
    ["a WebView2 without postMessage", { webview: "broken", token }, "browser"],
    ["the token alone", { token }, "browser"],
    ["nothing", {}, "none"],
  ] as const)("takes %s", (_, host, expected) => {
    handler.postMessage.mockClear();
    const webview = new FakeWebView();
    const chrome = "webview" in host && {
      webview: host.webview === true ? webview : { addEventListener: vi.fn() },
    };
    const { win } = fakeWindow({
      ...("webkit" in host && { webkit: host.webkit }),
      ...(chrome && { chrome }),
      fetch: vi.fn(() => new Promise(() => undefined)),
    });
    if ("token" in host) win.location.hash = host.token;
    const bridge = createBridge(win);
    void bridge.call("GameRunCheck").catch(() => undefined);
    const used = {
      gtk: handler.postMessage.mock.calls.length === 1,
      webview2: webview.messages.length === 1,
      browser: vi.mocked(win.fetch).mock.calls.length === 1,
      none: bridge.kind === "none",
    };
    expect(Object.entries(used).filter(([, yes]) => yes)).toEqual([[expected, true]]);
  });
});

const browser = (status?: number) => browserShell(status);

describe("browser shell", () => {
  it("posts calls with the token header and reads the answer record", async () => {
    const { bridge, requests } = browser();
    expect(bridge.kind).toBe("browser");
    await expect(bridge.call("SetLanguage", "de_DE")).resolves.toBe("SetLanguage done");
    expect(requests).toEqual([
      {
        url: "/_bridge/call",
        headers: { "Content-Type": "application/json", "X-Bridge-Token": "s3cr t" },
        body: { id: 1, method: "SetLanguage", args: ["de_DE"] },
      },
    ]);
  });

  it("rejects a call the shell refuses", async () => {
    const { bridge } = browser(403);
    await expect(bridge.call("GetConfig")).rejects.toThrow(/403/);
  });

  it("reads events from the stream and calls DomReady once it is open and loaded", async () => {
    const { bridge, requests, load, source } = browser();
    expect(source.url).toBe("/_bridge/events?token=s3cr%20t");
    const progress = vi.fn();
    bridge.on("app-update-progress", progress);
    load();
    await flush();
    expect(requests).toEqual([]);
    source.open();
    await flush();
    expect(requests.map((request) => (request.body as { method: string }).method)).toEqual([
      "Shell.DomReady",
    ]);
    source.emit({ event: "app-update-progress", data: { total: 2, downloaded: 1, speed: 5 } });
    expect(progress).toHaveBeenCalledWith({ total: 2, downloaded: 1, speed: 5 });
  });

  it("reloads the page when the shell asks", () => {
    const { source, win } = browser();
    source.emit({ event: "shell:reload", data: null });
    expect(win.location.reload).toHaveBeenCalledOnce();
  });

  it("asks the page for a folder and posts the answer; with no one to ask it cancels", async () => {
    const { bridge, source, requests } = browser();
    source.emit({ event: "shell:folder-picker", data: { title: "Change Path" } });
    await flush();
    expect(requests).toEqual([
      expect.objectContaining({ url: "/_bridge/folder-picker", body: { path: "" } }),
    ]);

    const asked: string[][] = [];
    bridge.onFolderPicker((title, path) => asked.push([title, path]));
    source.emit({ event: "shell:folder-picker", data: { title: "Change Path", path: "D:\\Data" } });
    source.emit({ event: "shell:folder-picker", data: { title: "Change Path" } });
    expect(asked).toEqual([
      ["Change Path", "D:\\Data"],
      ["Change Path", ""],
    ]);
    await bridge.answerFolderPicker("D:\\Games");
    expect(requests[1]).toEqual({
      url: "/_bridge/folder-picker",
      headers: { "Content-Type": "application/json", "X-Bridge-Token": "s3cr t" },
      body: { path: "D:\\Games" },
    });
  });
});

describe("browser shell's event stream", () => {
  const last = () => FakeEventSource.last!;
  const live = () => FakeEventSource.made.filter((source) => source.readyState !== 2);
  /** Runs the next pending timer; answers how long it waited. */
  const nextTimer = () => {
    const start = Date.now();
    vi.advanceTimersToNextTimer();
    return Date.now() - start;
  };
  const microtasks = async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };

  beforeEach(() => {
    vi.useFakeTimers();
    FakeEventSource.made = [];
  });
  afterEach(() => vi.useRealTimers());

  it("asks again after a refusal, pausing 0.5 s, doubling up to 10 s, one stream at a time", () => {
    browser();
    const pauses: number[] = [];
    for (let i = 0; i < 8; i++) {
      const made = FakeEventSource.made.length;
      last().refuse();
      expect(live()).toHaveLength(0);
      expect(vi.getTimerCount()).toBe(1);
      pauses.push(nextTimer());
      expect(FakeEventSource.made).toHaveLength(made + 1);
      expect(live()).toHaveLength(1);
      expect(last().url).toBe("/_bridge/events?token=s3cr%20t");
    }
    expect(pauses).toEqual([500, 1000, 2000, 4000, 8000, 10000, 10000, 10000]);
  });

  it("starts the pauses afresh once a stream opens, and leaves a dropped stream to the browser", () => {
    browser();
    last().refuse();
    nextTimer();
    last().refuse();
    nextTimer();
    last().open();
    // Still connecting: the browser itself asks again, so a second source would be a duplicate.
    last().drop();
    expect(vi.getTimerCount()).toBe(0);
    expect(FakeEventSource.made).toHaveLength(3);
    last().open();
    last().refuse();
    expect(nextTimer()).toBe(500);
    expect(live()).toHaveLength(1);
  });

  it("says when events cannot reach the page: from the first failure until a stream opens", () => {
    const { bridge } = browser();
    const seen: string[] = [];
    bridge.stream.subscribe(() => seen.push(bridge.stream.state()));
    expect(bridge.stream.state()).toBe("connecting");
    last().refuse();
    nextTimer();
    last().refuse();
    nextTimer();
    last().open();
    last().drop();
    last().open();
    expect(seen).toEqual(["retrying", "open", "retrying", "open"]);
  });

  it("delivers events and calls DomReady once through the stream that opens after refusals", async () => {
    const { bridge, requests, load } = browser();
    const progress = vi.fn();
    bridge.on("game-check-progress", progress);
    load();
    last().refuse();
    nextTimer();
    await microtasks();
    expect(requests).toEqual([]);
    last().open();
    last().emit({ event: "game-check-progress", data: { total: 3, verified: 1 } });
    last().drop();
    last().open();
    await microtasks();
    expect(progress).toHaveBeenCalledWith({ total: 3, verified: 1 });
    expect(requests.map((request) => (request.body as { method: string }).method)).toEqual([
      "Shell.DomReady",
    ]);
  });

  it("ends for good when the launcher says it ends: the stream closes and is not asked for again", () => {
    const { bridge } = browser();
    last().open();
    last().emit({ event: "shell:ended", data: null });
    expect(bridge.stream.state()).toBe("ended");
    expect(live()).toHaveLength(0);
    // The stream's end that follows, or a late refusal, asks for no new one.
    last().onerror?.();
    last().refuse();
    expect(vi.getTimerCount()).toBe(0);
    expect(FakeEventSource.made).toHaveLength(1);
    expect(bridge.stream.state()).toBe("ended");
  });

  it("has no stream to lose in the desktop shell", () => {
    const { bridge } = desktop();
    expect(bridge.stream.state()).toBe("open");
    expect(FakeEventSource.made).toEqual([]);
  });
});

describe("no shell", () => {
  it("rejects calls instead of hanging", async () => {
    const { win } = fakeWindow({});
    const bridge = createBridge(win);
    expect(bridge.kind).toBe("none");
    await expect(bridge.call("GetConfig")).rejects.toThrow(/no launcher shell/);
  });
});

describe("drag region", () => {
  // Both desktop hosts on jsdom's own window, where computed styles are real.
  const hosts = {
    GTK: (win: HostWindow, post: (text: string) => void) => {
      win.webkit = { messageHandlers: { vellmarch: { postMessage: post } } };
    },
    WebView2: (win: HostWindow, post: (text: string) => void) => {
      const webview = new FakeWebView();
      webview.onPost = (message) => post(String(message));
      win.chrome = { webview };
    },
  };

  it.each(Object.keys(hosts) as Array<keyof typeof hosts>)(
    "starts a window move on a left press over the drag marker only (%s)",
    (host) => {
      const posted: string[] = [];
      const win = window as HostWindow;
      hosts[host](win, (text) => posted.push(JSON.parse(text).method));
      const region = document.createElement("div");
      const plain = document.createElement("button");
      try {
        createBridge(win);
        region.style.setProperty("--launcher-draggable", "drag");
        document.body.append(region, plain);
        region.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
        region.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 2 }));
        plain.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
        expect(posted.filter((method) => method === "Shell.StartDrag")).toHaveLength(1);
      } finally {
        region.remove();
        plain.remove();
        delete win.webkit;
        delete win.chrome;
      }
    },
  );
});
