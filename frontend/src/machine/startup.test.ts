import { afterEach, describe, expect, it, vi } from "vitest";
import { changeLanguage, currentLanguage } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { FakeBridge, settle } from "../test/scriptedBridge";
import { launcherHarness } from "../test/launcherHarness";

afterEach(() => changeLanguage("zh_CN"));

/** A window whose load event the test fires. */
function loadingWindow(availWidth: number, availHeight: number) {
  let onLoad: () => void = () => undefined;
  const win = {
    document: { readyState: "loading" },
    screen: { availWidth, availHeight },
    addEventListener: (name: string, run: () => void) => {
      if (name === "load") onLoad = run;
    },
  } as unknown as Window;
  return { win, load: () => onLoad() };
}

describe("start-up", () => {
  it("asks for preference and configuration, listens, and on load shows, fits, reports and checks", async () => {
    const bridge = new FakeBridge();
    bridge.answer("GetPreference", {
      dataPath: "C:\\Data",
      lang: "en_US",
      enableSpeedLimit: false,
      maxDownloadSpeed: 0,
    });
    const h = launcherHarness({}, bridge);
    const { win, load } = loadingWindow(1366, 728);
    h.launcher.start(win);
    expect(bridge.methods()).toEqual(["GetPreference", "GetConfig"]);
    for (const event of [
      "app-update-progress",
      "game-update-progress",
      "game-check-progress",
      "app-dynamic-information",
    ] as const) {
      expect(bridge.listenerCount(event), event).toBe(1);
    }
    await settle();
    expect(currentLanguage()).toBe("en_US");
    expect(h.screen()).toMatchObject({ dataPath: "C:\\Data", sdk: "tamblin", appVersion: "1.0.0" });
    expect(h.state()).toBe(LauncherState.None);

    load();
    await settle();
    expect(bridge.methods().slice(2)).toEqual([
      "Shell.Show",
      "Shell.SetSize",
      "Shell.SetPosition",
      "PostHeronEvent",
      "TryAppUpdate",
      "CheckGameUpdate",
    ]);
    expect(bridge.callsOf("Shell.SetSize")).toEqual([[1216, 728]]);
    expect(bridge.callsOf("Shell.SetPosition")).toEqual([[0, 0]]);
    expect(bridge.callsOf("PostHeronEvent")).toEqual([
      ["launcher.connect", "open launcher", "0", []],
    ]);
    expect(h.state()).toBe(LauncherState.Done);
  });

  it("a window that cannot be shown still reports and checks", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const bridge = new FakeBridge().fail("Shell.Show");
    const h = launcherHarness({}, bridge);
    const { win, load } = loadingWindow(1920, 1080);
    h.launcher.start(win);
    load();
    await settle();
    expect(bridge.methods().slice(2)).toEqual([
      "Shell.Show",
      "PostHeronEvent",
      "TryAppUpdate",
      "CheckGameUpdate",
    ]);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });
});
