import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { changeLanguage, translate as t } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { settle } from "../test/scriptedBridge";
import { launcherHarness } from "../test/launcherHarness";

const { FirstFetch, Ready, Updating, Done } = LauncherState;

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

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

  it("a double press asks once and starts one download", async () => {
    const h = launcherHarness({ launcherState: Ready, updateSize: 2048 });
    h.handlers.onMainButton();
    h.handlers.onMainButton();
    expect(h.dialogs.list()).toHaveLength(1);
    h.bridge.hold("UpdateGame");
    h.answerTop("ok");
    h.handlers.onMainButton();
    expect(h.dialogs.list()).toHaveLength(0);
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
