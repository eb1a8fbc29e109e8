import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { CheckGameUpdateResult } from "../bridge/contract";
import { changeLanguage, translate as t } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { settle } from "../test/fakeBridge";
import { launcherHarness } from "../test/launcherHarness";

const { None, UpdatingApp, Checking, FirstFetch, Ready, Updating, Done } = LauncherState;

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

const check = (over: Partial<CheckGameUpdateResult> = {}): CheckGameUpdateResult => ({
  currentVersion: "1.0",
  error: "",
  isFirstFetch: false,
  totalUpdateSize: 0,
  ...over,
});

describe("launcher check", () => {
  it("at start, an up-to-date launcher goes on to a quick game check", async () => {
    const h = launcherHarness();
    const held = h.bridge.hold("TryAppUpdate");
    h.handlers.runAppUpdateCheck();
    expect(h.state()).toBe(UpdatingApp);
    held.resolve({ success: true, uptodate: true, error: "" });
    await settle();
    expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[false]]);
    expect(h.state()).toBe(Done);
    expect(h.dialogs.list()).toHaveLength(0);
  });

  it.each([FirstFetch, Ready, Done])(
    "from state %d, an up-to-date answer tells so and restores the state",
    async (from) => {
      const h = launcherHarness({ launcherState: from, percent: 60, progressText: "x" });
      h.handlers.runAppUpdateCheck();
      expect(h.screen()).toMatchObject({
        launcherState: UpdatingApp,
        percent: 0,
        progressText: "",
      });
      await settle();
      expect(h.state()).toBe(from);
      expect(h.dialogTexts()).toEqual([t("App_Already_Uptodate")]);
      expect(h.bridge.callsOf("CheckGameUpdate")).toHaveLength(0);
    },
  );

  it("a freshly installed launcher asks for a restart; its only button quits", async () => {
    const h = launcherHarness();
    h.bridge.answer("TryAppUpdate", { success: true, uptodate: false, error: "" });
    h.handlers.runAppUpdateCheck();
    await settle();
    expect(h.state()).toBe(None);
    expect(h.dialogTexts()).toEqual([t("App_Need_Restart")]);
    expect(h.topButtons()[0]).toBeNull();
    h.answerTop("ok");
    expect(h.bridge.methods()).toContain("Shell.Quit");
  });

  it.each([
    ["Tip_Error1", { success: false, uptodate: false, error: "Tip_Error1" }],
    ["Tip_Error8", { success: false, uptodate: false, error: "Tip_Error8" }],
    ["Tip_Error1", { success: false, uptodate: false, error: "" }],
    ["Tip_Error1", null],
  ])("a failure shows %s with retry and quit, in None", async (key, answer) => {
    const h = launcherHarness();
    h.bridge.answer("TryAppUpdate", answer as never);
    h.handlers.runAppUpdateCheck();
    await settle();
    expect(h.state()).toBe(None);
    expect(h.dialogTexts()).toEqual([t(key)]);
    expect(h.topButtons()).toEqual([t("quit"), t("retry")]);
    // Retry keeps the state it came from: up to date at start means a game check.
    h.answerTop("ok");
    expect(h.state()).toBe(UpdatingApp);
    await settle();
    expect(h.bridge.callsOf("TryAppUpdate")).toHaveLength(2);
    expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[false]]);
    expect(h.state()).toBe(Done);
  });

  it("a broken transport counts as a failed check, and quit quits", async () => {
    const h = launcherHarness();
    h.bridge.fail("TryAppUpdate");
    h.handlers.runAppUpdateCheck();
    await settle();
    expect(h.dialogTexts()).toEqual([t("Tip_Error1")]);
    h.answerTop("cancel");
    expect(h.bridge.methods().at(-1)).toBe("Shell.Quit");
  });

  it.each([UpdatingApp, Checking, Updating])("does nothing in state %d", (from) => {
    const h = launcherHarness({ launcherState: from });
    h.handlers.runAppUpdateCheck();
    expect(h.bridge.methods()).toEqual([]);
    expect(h.state()).toBe(from);
  });

  it("while it runs, the close button does nothing", () => {
    const h = launcherHarness({ launcherState: UpdatingApp });
    h.handlers.onClose();
    expect(h.bridge.methods()).toEqual([]);
  });
});

describe("game check", () => {
  it.each([
    [check({ totalUpdateSize: 0 }), Done],
    [check({ totalUpdateSize: 0, isFirstFetch: true }), Done],
    [check({ totalUpdateSize: 5000, isFirstFetch: true }), FirstFetch],
    [check({ totalUpdateSize: 5000 }), Ready],
  ])("%j settles in state %d", async (answer, settled) => {
    const h = launcherHarness({ launcherState: Done });
    const held = h.bridge.hold("CheckGameUpdate");
    h.handlers.onEntryMenu("2");
    expect(h.state()).toBe(Checking);
    expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[true]]);
    held.resolve({ ...answer, currentVersion: "2.3" });
    await settle();
    expect(h.screen()).toMatchObject({
      launcherState: settled,
      contentVersion: "2.3",
      updateSize: answer.totalUpdateSize,
    });
  });

  it("an error stays in Checking behind the dialog; retry repeats without the full check", async () => {
    const h = launcherHarness({ launcherState: Ready });
    h.bridge.answer("CheckGameUpdate", check({ error: "Tip_Error2" }));
    h.handlers.onEntryMenu("2");
    await settle();
    expect(h.state()).toBe(Checking);
    expect(h.dialogTexts()).toEqual([t("Tip_Error2")]);
    expect(h.topButtons()).toEqual([t("quit"), t("retry")]);
    h.answerTop("ok");
    await settle();
    expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[true], [false]]);
    expect(h.state()).toBe(Done);
  });

  it.each([
    ["no record", null],
    ["no size", { currentVersion: "1.0", error: "", isFirstFetch: false }],
  ])("%s counts as a failed check", async (_, answer) => {
    const h = launcherHarness({ launcherState: Done });
    h.bridge.answer("CheckGameUpdate", answer as never);
    h.handlers.onEntryMenu("2");
    await settle();
    expect(h.state()).toBe(Checking);
    expect(h.dialogTexts()).toEqual([t("Tip_Error2")]);
  });

  it("never runs beside a download", () => {
    const h = launcherHarness({ launcherState: Updating });
    h.launcher.handlers.onEntryMenu("2");
    expect(h.bridge.methods()).toEqual([]);
  });
});

describe("game update", () => {
  it("asks with the size; confirm downloads, posting begin before UpdateGame and complete after", async () => {
    const h = launcherHarness({ launcherState: Ready, updateSize: 3 * 1048576, paused: true });
    h.handlers.onMainButton();
    expect(h.dialogTexts()).toEqual(["This update contains 3.00MB of content, update now?"]);
    expect(h.topButtons()).toEqual([t("quit"), t("confirm")]);
    const held = h.bridge.hold("UpdateGame");
    h.answerTop("ok");
    expect(h.screen()).toMatchObject({ launcherState: Updating, paused: false, percent: 0 });
    expect(h.bridge.methods()).toEqual(["PostHeronEvent", "UpdateGame"]);
    expect(h.bridge.callsOf("PostHeronEvent")[0]).toEqual([
      "launcher.download_begin",
      "download start",
      "0",
      [],
    ]);
    held.resolve({ isFailed: false, data: "1.4.2" });
    await settle();
    expect(h.screen()).toMatchObject({ launcherState: Done, contentVersion: "1.4.2" });
    expect(h.bridge.telemetry()).toEqual(["launcher.download_begin", "launcher.download_complete"]);
  });

  it("declining the confirmation quits the launcher", () => {
    const h = launcherHarness({ launcherState: FirstFetch, updateSize: 10 });
    h.handlers.onMainButton();
    expect(h.dialogTexts()[0]).toContain(t("less1kb"));
    h.answerTop("cancel");
    expect(h.bridge.methods()).toEqual(["Shell.Quit"]);
  });

  it("two confirmations opened by a double press start one download", async () => {
    const h = launcherHarness({ launcherState: Ready, updateSize: 2048 });
    h.handlers.onMainButton();
    h.handlers.onMainButton();
    h.bridge.hold("UpdateGame");
    h.answerTop("ok");
    h.answerTop("ok");
    expect(h.bridge.callsOf("UpdateGame")).toHaveLength(1);
  });

  it.each(["Tip_Error3", "Tip_Error5", "Tip_Error6", "Tip_BadData"])(
    "failure %s stays in Updating behind retry/quit and reports the shown text",
    async (key) => {
      const h = launcherHarness({ launcherState: Ready });
      h.bridge.answer("UpdateGame", { isFailed: true, data: key });
      h.handlers.onMainButton();
      h.answerTop("ok");
      await settle();
      expect(h.state()).toBe(Updating);
      expect(h.dialogTexts()).toEqual([t(key)]);
      expect(h.topButtons()).toEqual([t("quit"), t("retry")]);
      const fail = h.bridge.callsOf("PostHeronEvent").at(-1);
      expect(fail?.slice(0, 3)).toEqual(["launcher.download_fail", "download fail", "0"]);
      expect(fail?.[3]).toEqual(["fail_code=" + encodeURI(t(key))]);
      h.answerTop("ok");
      await settle();
      expect(h.bridge.callsOf("UpdateGame")).toHaveLength(2);
      expect(h.state()).toBe(Done);
    },
  );

  it("encodes the failure text's spaces and keeps its full stops and commas", async () => {
    const h = launcherHarness({ launcherState: Ready });
    h.bridge.answer("UpdateGame", { isFailed: true, data: "Tip_Error3" });
    h.handlers.onMainButton();
    h.answerTop("ok");
    await settle();
    expect(h.bridge.callsOf("PostHeronEvent").at(-1)?.[3]).toEqual([
      "fail_code=Update%20contents%20failed%20to%20download.%20Please%20check%20your%20network%20connection,%20confirm%20you%20have%20sufficient%20disk%20space,%20then%20try%20again",
    ]);
  });

  it("a lost UpdateGame call is a failed download, not a finished one", async () => {
    const h = launcherHarness({ launcherState: Ready });
    h.bridge.fail("UpdateGame");
    h.handlers.onMainButton();
    h.answerTop("ok");
    await settle();
    expect(h.state()).toBe(Updating);
    expect(h.dialogTexts()).toEqual([t("Tip_Error3")]);
    expect(h.bridge.telemetry()).not.toContain("launcher.download_complete");
  });

  it("pause follows the backend's answer and acts only while a download runs", async () => {
    const h = launcherHarness({ launcherState: Ready });
    h.bridge.hold("UpdateGame");
    h.handlers.onMainButton();
    h.answerTop("ok");
    h.bridge.answer("PauseOrResumeUpdateGame", true, false);
    h.handlers.onPause();
    // A second press before the answer would toggle twice out of order.
    h.handlers.onPause();
    await settle();
    expect(h.screen().paused).toBe(true);
    h.handlers.onPause();
    await settle();
    expect(h.screen().paused).toBe(false);
    expect(h.bridge.callsOf("PauseOrResumeUpdateGame")).toHaveLength(2);

    for (const state of [Done, Updating]) {
      // Updating without a download: a failed one's dialog is open.
      const idle = launcherHarness({ launcherState: state });
      idle.handlers.onPause();
      expect(idle.bridge.methods()).toEqual([]);
    }
  });
});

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
