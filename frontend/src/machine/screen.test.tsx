// The machine behind the real screen: presses on the rendered controls reach
// the procedures, and the screen follows the state they set.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "../App";
import { changeLanguage, translate as t } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { FakeBridge, settle } from "../test/scriptedBridge";
import { launcherHarness } from "../test/launcherHarness";

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

const q = (selector: string) => document.querySelector<HTMLElement>(selector);

function renderLauncher(bridge = new FakeBridge()) {
  const h = launcherHarness({}, bridge);
  render(
    <App bridge={bridge} store={h.store} dialogs={h.dialogs} handlers={h.launcher.handlers} />,
  );
  h.launcher.subscribeEvents();
  return h;
}

describe("screen driven by the machine", () => {
  it("checks, asks, downloads with progress and pause, then offers the game", async () => {
    const bridge = new FakeBridge().answer("CheckGameUpdate", {
      currentVersion: "1.0",
      error: "",
      isFirstFetch: false,
      totalUpdateSize: 5 * 1048576,
    });
    const h = renderLauncher(bridge);
    await act(async () => {
      h.launcher.afterWindowShown();
      await settle();
    });
    expect(q(".app-game-entry-text")?.textContent).toBe(t("fetchUpdate"));

    fireEvent.click(q(".app-game-entry-btn")!);
    expect(screen.getByText("This update contains 5.00MB of content, update now?")).toBeTruthy();
    const download = bridge.hold("UpdateGame");
    fireEvent.click(q(".app-dialog-btn-confirm")!);
    expect(q(".app-game-entry-text")?.textContent).toBe(t("UpdateGame"));

    act(() => bridge.emit("game-update-progress", { total: 4096, downloaded: 1024, speed: 2048 }));
    expect(q(".app-game-update-progress-title")?.textContent).toBe("Downloading 25 %");
    expect(q(".app-game-update-progress-desc")?.textContent).toBe(" (1.00KB / 4.00KB)");
    expect(q(".app-game-update-speed")?.textContent).toBe("Download Speed：2.00KB/s");

    await act(async () => {
      fireEvent.click(q(".app-game-pause-btn")!);
      await settle();
    });
    expect(q(".app-game-update-speed")?.textContent).toBe("Paused");

    await act(async () => {
      download.resolve({ isFailed: false, data: "1.1" });
      await settle();
    });
    expect(h.state()).toBe(LauncherState.Done);
    expect(q(".app-game-entry-text")?.textContent).toBe(t("StartGame"));
  });

  it("a refusal in None shows on the screen and closes with its button", async () => {
    const h = renderLauncher();
    act(() => h.launcher.handlers.runDataErase());
    expect(screen.getByText(t("Tip_Error9"))).toBeTruthy();
    fireEvent.click(q(".app-dialog-btn-confirm")!);
    await act(settle);
    expect(h.dialogs.list()).toHaveLength(0);
    // The settings drawer reads the preferences on its own; the refusal called nothing.
    expect(h.bridge.methods().filter((m) => m !== "GetPreference")).toEqual([]);
  });
});
