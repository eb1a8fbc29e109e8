import { act, fireEvent, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ChangeLogDisplayInfo } from "../bridge/contract";
import { changeLanguage, TRANSLATION_SETS } from "../i18n";
import { deferred } from "../test/fakeBridge";
import { $, $$, renderPanel } from "../test/renderPanel";
import { SettingsDrawer } from "./SettingsDrawer";
import { changeLogEntries, UpdateLogDialog } from "./UpdateLogDialog";

const logs: ChangeLogDisplayInfo[] = [
  { ver: "1.1.73", date: "04.08.2023", content: "1. Neue Version.\n2.  Fehler behoben." },
  { ver: "1.1.52", date: "19.07.2023", content: "Einige Probleme behoben." },
  { ver: "1.1.49", date: "15.07.2023", content: "Open Beta." },
];

const tabs = () => $$(".app-updatelog .ant-tabs-tab");
const tabKeys = () => tabs().map((tab) => tab.getAttribute("data-node-key"));
const page = () => $(".app-updatelog .ant-tabs-content-active");

describe("UpdateLogDialog", () => {
  it("shows one tab per entry in order, the first open", async () => {
    await renderPanel(<UpdateLogDialog onClose={() => undefined} />, {
      lang: "de_DE",
      answers: { GetChangeLogs: logs },
    });
    expect(tabKeys()).toEqual(["v-1.1.73", "v-1.1.52", "v-1.1.49"]);
    expect(tabs().map((tab) => tab.textContent)).toEqual(["1.1.73", "1.1.52", "1.1.49"]);
    expect($(".app-updatelog-title")?.textContent).toBe(TRANSLATION_SETS.de_DE!.AppupdateLog);
    expect(page()?.querySelector(".app-updatelog-date")?.textContent).toBe("04.08.2023");
    // Line breaks and runs of spaces arrive untouched.
    expect(page()?.querySelector(".app-updatelog-content")?.textContent).toBe(
      "1. Neue Version.\n2.  Fehler behoben.",
    );
    fireEvent.click(tabs()[2]!);
    expect(page()?.querySelector(".app-updatelog-content")?.textContent).toBe("Open Beta.");
  });

  it.each<[string, unknown]>([
    ["an empty list", []],
    ["no list at all", null],
    ["something else", { ver: "1" }],
  ])("shows no tabs for %s", async (_, answer) => {
    await renderPanel(<UpdateLogDialog onClose={() => undefined} />, {
      answers: { GetChangeLogs: answer },
    });
    expect($(".app-updatelog-title")).not.toBeNull();
    expect(tabs()).toHaveLength(0);
  });

  it("fetches again when the language changes, and a late answer of the old language is dropped", async () => {
    const first = deferred<ChangeLogDisplayInfo[]>();
    const answers = [first.promise, Promise.resolve(logs)];
    const { bridge } = await renderPanel(<UpdateLogDialog onClose={() => undefined} />, {
      lang: "en_US",
      answers: { GetChangeLogs: () => answers.shift() },
    });
    await act(() => changeLanguage("de_DE"));
    await waitFor(() => expect(tabs()).toHaveLength(3));
    await act(async () => first.resolve([{ ver: "old", date: "", content: "" }]));
    expect(tabKeys()).toEqual(["v-1.1.73", "v-1.1.52", "v-1.1.49"]);
    expect(bridge.called().filter((m) => m === "GetChangeLogs")).toHaveLength(2);
  });

  it("is opened from the drawer, closed by its button or Escape, and fetched anew at every opening", async () => {
    const onClose = vi.fn();
    const { bridge } = await renderPanel(
      <SettingsDrawer
        visible
        appVersion="1"
        version="--"
        isMainland={false}
        disableImportantOperation={false}
        onCheckAppUpdate={() => undefined}
        onChangeDataDir={() => undefined}
        onClearData={() => undefined}
        onClose={onClose}
      />,
      { answers: { GetChangeLogs: logs } },
    );
    expect(bridge.called()).not.toContain("GetChangeLogs");
    for (let opening = 1; opening <= 2; opening++) {
      await act(async () => fireEvent.click($(".app-open-update-log")!));
      expect(tabs()).toHaveLength(3);
      await act(async () => fireEvent.click($(".app-updatelog-close")!));
      await waitFor(() => expect($(".app-updatelog-title")).toBeNull());
    }
    expect(bridge.called().filter((m) => m === "GetChangeLogs")).toHaveLength(2);

    // Escape closes the log and leaves the drawer open.
    await act(async () => fireEvent.click($(".app-open-update-log")!));
    await act(async () =>
      fireEvent.keyDown($(".app-updatelog-title")!, { key: "Escape", keyCode: 27 }),
    );
    await waitFor(() => expect($(".app-updatelog-title")).toBeNull());
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("changeLogEntries", () => {
  it("keeps records and fills missing texts with empty ones", () => {
    expect(changeLogEntries([{ ver: "1", date: 3 }, null, "x"])).toEqual([
      { ver: "1", date: "", content: "" },
    ]);
  });
});
