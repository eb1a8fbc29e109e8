import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { changeLanguage, translate as t } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { settle } from "../test/scriptedBridge";
import { checkResult as check, launcherHarness } from "../test/launcherHarness";

const { Checking, FirstFetch, Ready, Updating, Done } = LauncherState;

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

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
