import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostWindow } from ".";
import { createBridge } from ".";
import { FakeEventSource } from "../test/fakeEventSource";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function fakeWindow(extra: Record<string, unknown>) {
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
    ...extra,
  };
  const load = () => {
    win.document.readyState = "complete";
    listeners.get("load")?.();
  };
  return { win: win as unknown as HostWindow, load };
}

function desktop() {
  const posted: Array<{ id: number; method: string; args: unknown[] }> = [];
  const handler = { postMessage: (text: string) => posted.push(JSON.parse(text)) };
  const { win, load } = fakeWindow({ webkit: { messageHandlers: { vellmarch: handler } } });
  const bridge = createBridge(win);
  const receive = (record: unknown) => win.__vellmarchReceive?.(record);
  return { bridge, posted, receive, load, win };
}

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

function browser(status = 200) {
  const requests: Array<{ url: string; headers: Record<string, string>; body: unknown }> = [];
  const fetch = vi.fn(
    async (url: string, init: { headers: Record<string, string>; body: string }) => {
      const body = JSON.parse(init.body);
      requests.push({ url, headers: init.headers, body });
      const answer = url === "/_bridge/call" ? { id: body.id, result: `${body.method} done` } : {};
      return { ok: status === 200, status, json: async () => answer };
    },
  );
  const { win, load } = fakeWindow({ fetch, EventSource: FakeEventSource });
  win.location.hash = "#token=s3cr%20t";
  const bridge = createBridge(win);
  return { bridge, requests, load, win, source: FakeEventSource.last! };
}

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

    const titles: string[] = [];
    bridge.onFolderPicker((title) => titles.push(title));
    source.emit({ event: "shell:folder-picker", data: { title: "Change Path" } });
    expect(titles).toEqual(["Change Path"]);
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
  it("starts a window move on a left press over the drag marker only", () => {
    const posted: string[] = [];
    const win = window as HostWindow;
    win.webkit = {
      messageHandlers: {
        vellmarch: { postMessage: (text) => posted.push(JSON.parse(text).method) },
      },
    };
    try {
      createBridge(win);
      const region = document.createElement("div");
      region.style.setProperty("--launcher-draggable", "drag");
      const plain = document.createElement("button");
      document.body.append(region, plain);
      region.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
      region.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 2 }));
      plain.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
      expect(posted.filter((method) => method === "Shell.StartDrag")).toHaveLength(1);
      region.remove();
      plain.remove();
    } finally {
      delete win.webkit;
    }
  });
});
