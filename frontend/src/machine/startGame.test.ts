import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { changeLanguage, translate as t } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { settle } from "../test/scriptedBridge";
import { checkResult as check, launcherHarness } from "../test/launcherHarness";

const { None, UpdatingApp, Checking, FirstFetch, Ready, Updating, Done } = LauncherState;

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

describe("main button in Done", () => {
  it("refuses with Tip_Error7 while the game runs, without checking", async () => {
    const h = launcherHarness({ launcherState: Done });
    h.bridge.answer("GameRunCheck", true);
    h.handlers.onMainButton();
    await settle();
    expect(h.dialogTexts()).toEqual([t("Tip_Error7")]);
    expect(h.bridge.methods()).toEqual(["GameRunCheck"]);
  });

  it.each([
    [true, FirstFetch],
    [false, Ready],
  ])(
    "a quick check finding files (first fetch %s) moves to %d; the next press asks",
    async (first, to) => {
      const h = launcherHarness({ launcherState: Done, contentVersion: "1.0" });
      const held = h.bridge.hold("CheckGameUpdate");
      h.handlers.onMainButton();
      await settle();
      expect(h.state()).toBe(Done);
      held.resolve(check({ totalUpdateSize: 2048, isFirstFetch: first, currentVersion: "1.1" }));
      await settle();
      expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[false]]);
      expect(h.screen()).toMatchObject({
        launcherState: to,
        updateSize: 2048,
        contentVersion: "1.1",
      });
      expect(h.dialogs.list()).toHaveLength(0);
      h.handlers.onMainButton();
      expect(h.dialogTexts()[0]).toContain("2.00KB");
    },
  );

  it("a quick check error keeps Done behind the dialog; retry runs a quick game check", async () => {
    const h = launcherHarness({ launcherState: Done });
    h.bridge.answer("CheckGameUpdate", check({ error: "Tip_Error2" }));
    h.handlers.onMainButton();
    await settle();
    expect(h.state()).toBe(Done);
    expect(h.dialogTexts()).toEqual([t("Tip_Error2")]);
    const held = h.bridge.hold("CheckGameUpdate");
    h.answerTop("ok");
    expect(h.state()).toBe(Checking);
    held.resolve(check());
    await settle();
    expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[false], [false]]);
    expect(h.bridge.callsOf("StartGame")).toHaveLength(0);
  });

  it("starts the game, keeps the flag until StartGame completes, then reports the return", async () => {
    const h = launcherHarness({ launcherState: Done });
    const game = h.bridge.hold("StartGame");
    h.handlers.onMainButton();
    await settle();
    expect(h.bridge.methods()).toEqual([
      "GameRunCheck",
      "CheckGameUpdate",
      "PostHeronEvent",
      "StartGame",
    ]);
    expect(h.bridge.telemetry()).toEqual(["launcher.startgame_button"]);
    expect(h.screen()).toMatchObject({ launcherState: Done, gameRunning: true });

    // The game may not have a process yet: the page's own flag still refuses.
    h.handlers.onMainButton();
    await settle();
    expect(h.dialogTexts()).toEqual([t("Tip_Error7")]);
    h.handlers.onClose();
    h.handlers.onEntryMenu("2");
    h.handlers.runDataErase();
    expect(h.dialogTexts().at(-1)).toBe(t("Tip_Error9"));
    expect(h.bridge.callsOf("StartGame")).toHaveLength(1);
    expect(h.bridge.callsOf("CheckGameUpdate")).toHaveLength(1);
    expect(h.bridge.methods()).toContain("Shell.Hide");
    expect(h.bridge.methods()).not.toContain("Shell.Quit");

    game.resolve(null);
    await settle();
    expect(h.screen().gameRunning).toBe(false);
    expect(h.bridge.telemetry()).toEqual(["launcher.startgame_button", "launcher.return_launcher"]);
    const [id, desc, value, extras] = h.bridge.callsOf("PostHeronEvent")[1] ?? [];
    expect([id, desc, value, extras]).toEqual([
      "launcher.return_launcher",
      "after start game",
      "0",
      [],
    ]);
  });

  it("a second press during the quick check starts nothing more", async () => {
    const h = launcherHarness({ launcherState: Done });
    const held = h.bridge.hold("GameRunCheck");
    h.handlers.onMainButton();
    h.handlers.onMainButton();
    h.handlers.onEntryMenu("2");
    h.handlers.runDataDirChange();
    h.handlers.runAppUpdateCheck();
    held.resolve(false);
    await settle();
    expect(h.bridge.callsOf("GameRunCheck")).toHaveLength(1);
    expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[false]]);
    expect(h.bridge.callsOf("ChangeDataDir")).toHaveLength(0);
    expect(h.bridge.callsOf("TryAppUpdate")).toHaveLength(0);
    expect(h.bridge.callsOf("StartGame")).toHaveLength(1);
    expect(h.dialogTexts()).toEqual([t("Tip_Error9")]);
  });

  it("a lost StartGame call clears the flag", async () => {
    const h = launcherHarness({ launcherState: Done });
    h.bridge.fail("StartGame");
    h.handlers.onMainButton();
    await settle();
    expect(h.screen().gameRunning).toBe(false);
  });

  it.each([None, UpdatingApp, Checking, Updating])("does nothing in state %d", (state) => {
    const h = launcherHarness({ launcherState: state });
    h.handlers.onMainButton();
    expect(h.bridge.methods()).toEqual([]);
    expect(h.dialogs.list()).toHaveLength(0);
  });
});

describe("menu", () => {
  it("opens the data folder", () => {
    const h = launcherHarness({ launcherState: FirstFetch });
    h.handlers.onEntryMenu("1");
    expect(h.bridge.methods()).toEqual(["ExploreDataDir"]);
  });

  it.each([None, Checking, Updating])("does nothing in state %d", (state) => {
    const h = launcherHarness({ launcherState: state });
    for (const key of ["1", "2", "3"] as const) h.handlers.onEntryMenu(key);
    expect(h.bridge.methods()).toEqual([]);
    expect(h.dialogs.list()).toHaveLength(0);
  });
});
