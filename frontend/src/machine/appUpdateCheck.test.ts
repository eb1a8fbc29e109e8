import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { changeLanguage, translate as t } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { settle } from "../test/scriptedBridge";
import { launcherHarness } from "../test/launcherHarness";

const { None, UpdatingApp, Checking, FirstFetch, Ready, Updating, Done } = LauncherState;

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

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
