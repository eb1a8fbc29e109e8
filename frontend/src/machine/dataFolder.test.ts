import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { changeLanguage, translate as t } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { settle } from "../test/scriptedBridge";
import { launcherHarness } from "../test/launcherHarness";

const { None, UpdatingApp, Checking, FirstFetch, Ready, Updating, Done } = LauncherState;

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

describe("refusals", () => {
  it.each([
    [None, false],
    [UpdatingApp, false],
    [Checking, false],
    [Updating, false],
    [Done, true],
    [Ready, true],
  ])("in state %d (game running %s) both answer Tip_Error9 and call nothing", (state, running) => {
    const h = launcherHarness({ launcherState: state, gameRunning: running });
    h.handlers.runDataDirChange();
    h.handlers.runDataErase();
    expect(h.dialogTexts()).toEqual([t("Tip_Error9"), t("Tip_Error9")]);
    expect(h.bridge.methods()).toEqual([]);
  });
});

describe("change of the data folder", () => {
  it("shows the mask while the move runs and takes the new path", async () => {
    const h = launcherHarness({ launcherState: FirstFetch, dataPath: "D:\\Old" });
    const held = h.bridge.hold("ChangeDataDir");
    h.handlers.runDataDirChange();
    expect(h.bridge.callsOf("ChangeDataDir")).toEqual([[t("changePath")]]);
    expect(h.screen()).toMatchObject({ waiting: true, waitingText: t("changePath") });
    // The mask covers the page, but nothing may start a second move meanwhile.
    h.handlers.runDataDirChange();
    h.handlers.runDataErase();
    expect(h.bridge.callsOf("ChangeDataDir")).toHaveLength(1);
    held.resolve({ isSuccess: true, isChanged: true, newPath: "E:\\Games\\Vellmarch" });
    await settle();
    expect(h.screen()).toMatchObject({
      waiting: false,
      dataPath: "E:\\Games\\Vellmarch",
      launcherState: FirstFetch,
    });
    expect(h.dialogTexts().at(-1)).toBe(t("Tip_ChangePathSuccessed"));
  });

  it.each([
    ["cancelled", { isSuccess: true, isChanged: false, newPath: "" }, []],
    ["failed", { isSuccess: false, isChanged: false, newPath: "" }, ["Tip_ChangePathFailed"]],
    ["lost", null, ["Tip_ChangePathFailed"]],
  ])("a %s move keeps the path", async (_, answer, tips) => {
    const h = launcherHarness({ launcherState: Done, dataPath: "D:\\Old" });
    if (answer) h.bridge.answer("ChangeDataDir", answer);
    else h.bridge.fail("ChangeDataDir");
    h.handlers.runDataDirChange();
    await settle();
    expect(h.screen()).toMatchObject({ waiting: false, dataPath: "D:\\Old", launcherState: Done });
    expect(h.dialogTexts()).toEqual(tips.map((key) => t(key)));
  });
});

describe("erase", () => {
  it("cancel closes the confirmation and nothing else happens", () => {
    const h = launcherHarness({ launcherState: Done });
    h.handlers.runDataErase();
    expect(h.dialogTexts()).toEqual([t("confirmTip_Clear")]);
    expect(h.topButtons()).toEqual([t("cancel"), t("confirm")]);
    h.answerTop("cancel");
    expect(h.bridge.methods()).toEqual([]);
    expect(h.dialogs.list()).toHaveLength(0);
  });

  it("confirm erases under the mask, resets the fields, tells so and runs a full check", async () => {
    const h = launcherHarness({
      launcherState: Ready,
      updateSize: 4096,
      percent: 70,
      progressText: "7 / 10",
      contentVersion: "1.2",
    });
    h.handlers.runDataErase();
    const held = h.bridge.hold("ClearData");
    h.answerTop("ok");
    expect(h.screen()).toMatchObject({ waiting: true, waitingText: t("clearData") });
    const check = h.bridge.hold("CheckGameUpdate");
    held.resolve(null);
    await settle();
    expect(h.screen()).toMatchObject({
      waiting: false,
      updateSize: 0,
      percent: 0,
      progressText: "",
      contentVersion: "--",
      launcherState: Checking,
    });
    expect(h.dialogTexts()).toEqual([t("Tip_Clean")]);
    expect(h.bridge.methods()).toEqual(["ClearData", "CheckGameUpdate"]);
    expect(h.bridge.callsOf("CheckGameUpdate")).toEqual([[true]]);
    check.resolve({ currentVersion: "", error: "", isFirstFetch: true, totalUpdateSize: 9 });
    await settle();
    expect(h.state()).toBe(FirstFetch);
  });

  it("refuses a confirmation answered after the screen moved on", () => {
    const h = launcherHarness({ launcherState: Done });
    h.handlers.runDataErase();
    h.store.dispatch({ type: "launcherState", state: Updating });
    h.answerTop("ok");
    expect(h.bridge.methods()).toEqual([]);
    expect(h.dialogTexts()).toEqual([t("Tip_Error9")]);
  });
});
