import { act, fireEvent, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { currentLanguage, LANGUAGES, TRANSLATION_SETS } from "../i18n";
import type { Answer } from "../test/fakeBridge";
import { $, $$, renderPanel } from "../test/renderPanel";
import { MAINLAND_ABOUT } from "./aboutLinks";
import type { SettingsDrawerProps } from "./SettingsDrawer";
import { SettingsDrawer } from "./SettingsDrawer";

const preference = (over: object = {}) => ({
  dataPath: "/data",
  lang: "en_US",
  enableSpeedLimit: true,
  maxDownloadSpeed: 2048,
  ...over,
});

// The launcher stores what it is given.
const echo = {
  SetEnableSpeedLimit: (value: unknown) => value,
  SetMaxDownloadSpeed: (value: unknown) => value,
  SetLanguage: (code: unknown) => code,
};

function props(over: Partial<SettingsDrawerProps> = {}): SettingsDrawerProps {
  return {
    visible: true,
    appVersion: "1.1.73",
    version: "0.9.1",
    isMainland: false,
    disableImportantOperation: false,
    onCheckAppUpdate: vi.fn(),
    onChangeDataDir: vi.fn(),
    onClearData: vi.fn(),
    onClose: vi.fn(),
    ...over,
  };
}

async function renderDrawer(
  over: Partial<SettingsDrawerProps> = {},
  { lang = "en_US", answers = {} }: { lang?: string; answers?: Record<string, Answer> } = {},
) {
  const p = props(over);
  const view = await renderPanel(<SettingsDrawer {...p} />, {
    lang,
    answers: { GetPreference: preference(), ...echo, ...answers },
  });
  return { ...view, props: p };
}

const speedInput = () => $<HTMLInputElement>(".app-speed-limit-input input")!;
const radios = () => $$<HTMLInputElement>(".app-speed-limit input[type=radio]");
const labels = () => $$(".app-setting-item").map((e) => e.textContent);
const sent = (bridge: { calls: { method: string; args: unknown[] }[] }, method: string) =>
  bridge.calls.filter((c) => c.method === method).map((c) => c.args[0]);

describe("SettingsDrawer's frame", () => {
  it("is hidden while closed and closes by its mask and by Escape", async () => {
    const closed = await renderDrawer({ visible: false });
    expect($(".app-drawer-container")?.style.display).toBe("none");
    closed.unmount();

    const { props: p } = await renderDrawer();
    expect($(".app-drawer-container")?.style.display).toBe("block");
    expect($(".ant-drawer-close")).toBeNull();
    fireEvent.click($(".ant-drawer-mask")!);
    fireEvent.keyDown($(".ant-drawer-section")!, { key: "Escape", keyCode: 27 });
    expect(p.onClose).toHaveBeenCalledTimes(2);
  });

  it("shows both versions and every label in each language", async () => {
    for (const { code } of LANGUAGES) {
      const { unmount } = await renderDrawer({}, { lang: code });
      const set = TRANSLATION_SETS[code]!;
      expect(labels()).toEqual(
        [
          "langSwitch",
          "launcherVersion",
          "fetchUpdate",
          "contentVersion",
          "downloadLimiter",
          "savePath",
        ].map((key) => set[key]),
      );
      expect($$(".app-setting-title").map((e) => e.textContent)).toEqual(
        ["AppContentTitle", "gameContent", "about"].map((key) => set[key]),
      );
      expect($(".app-copyright")?.textContent).toBe(set.company);
      expect(document.body.textContent).toContain("1.1.73");
      expect(document.body.textContent).toContain("0.9.1");
      unmount();
    }
  });

  it.each([
    ["en_US", "1em"],
    ["ja_JP", "0.9em"],
    ["de_DE", "0.9em"],
    ["th_TH", "0.9em"],
    ["es_ES", "0.8em"],
    ["id_ID", "0.8em"],
    ["fr_FR", "0.8em"],
  ])("sizes the labels for %s at %s", async (lang, size) => {
    await renderDrawer({}, { lang });
    const label = $(".app-setting-item")!;
    expect(label.classList.contains(lang)).toBe(true);
    expect(label.style.fontSize).toBe(size);
  });
});

describe("SettingsDrawer's buttons and links", () => {
  it("hands the long actions to the screen and opens the data folder itself", async () => {
    const { bridge, props: p } = await renderDrawer();
    fireEvent.click($(".app-check-update")!);
    fireEvent.click($(".app-change-data-dir")!);
    fireEvent.click($(".app-clear-data")!);
    fireEvent.click($(".app-explore-data-dir")!);
    expect(p.onCheckAppUpdate).toHaveBeenCalledOnce();
    expect(p.onChangeDataDir).toHaveBeenCalledOnce();
    expect(p.onClearData).toHaveBeenCalledOnce();
    expect(bridge.called()).toContain("ExploreDataDir");
    expect($(".app-clear-data")?.classList.contains("ant-btn-dangerous")).toBe(true);
  });

  it("disables changing and erasing while an important operation runs", async () => {
    const { props: p } = await renderDrawer({ disableImportantOperation: true });
    expect($<HTMLButtonElement>(".app-change-data-dir")?.disabled).toBe(true);
    expect($<HTMLButtonElement>(".app-clear-data")?.disabled).toBe(true);
    expect($<HTMLButtonElement>(".app-explore-data-dir")?.disabled).toBe(false);
    expect($<HTMLButtonElement>(".app-check-update")?.disabled).toBe(false);
    fireEvent.click($(".app-clear-data")!);
    expect(p.onClearData).not.toHaveBeenCalled();
  });

  it.each([
    [false, TRANSLATION_SETS.en_US!.userAgreement_Link, TRANSLATION_SETS.en_US!.privacyPolicy_Link],
    [true, MAINLAND_ABOUT.userAgreement, MAINLAND_ABOUT.privacyPolicy],
  ])("mainland %s: About links and copyright", async (isMainland, agreement, privacy) => {
    const { bridge } = await renderDrawer({ isMainland });
    fireEvent.click($(".app-user-agreement")!);
    fireEvent.click($(".app-privacy-policy")!);
    expect(sent(bridge, "Shell.OpenURL")).toEqual([agreement, privacy]);
    expect($(".app-copyright")?.textContent).toBe(
      isMainland ? MAINLAND_ABOUT.copyright : TRANSLATION_SETS.en_US!.company,
    );
    // The mainland edition has no language row.
    expect($(".app-language-switch") === null).toBe(isMainland);
  });
});

describe("SettingsDrawer's language menu", () => {
  const openMenu = async () => {
    fireEvent.mouseEnter($(".app-language-switch")!);
    await waitFor(() => expect($$(".app-language-menu-item")).toHaveLength(10));
  };

  it("lists the ten languages in their own words and marks the current one", async () => {
    await renderDrawer({}, { lang: "ko_KR" });
    expect($(".app-language-switch")?.textContent).toContain("한국어");
    await openMenu();
    expect($$(".app-language-menu-item").map((e) => e.textContent)).toEqual(
      LANGUAGES.map((l) => l.label),
    );
  });

  it("makes no call for the current language and switches to the stored code otherwise", async () => {
    const { bridge } = await renderDrawer({}, { answers: { SetLanguage: () => "fr_FR" } });
    await openMenu();
    fireEvent.click($('.app-language-menu-item[data-code="en_US"]')!);
    expect(bridge.called()).not.toContain("SetLanguage");
    await openMenu();
    await act(async () => {
      fireEvent.click($('.app-language-menu-item[data-code="de_DE"]')!);
    });
    expect(sent(bridge, "SetLanguage")).toEqual(["de_DE"]);
    // The answered code is what becomes current.
    expect(currentLanguage()).toBe("fr_FR");
    expect(labels()[0]).toBe(TRANSLATION_SETS.fr_FR!.langSwitch);
  });
});

describe("SettingsDrawer's speed limit", () => {
  it("reads the preference once and shows it", async () => {
    const { bridge } = await renderDrawer();
    expect(bridge.called().filter((m) => m === "GetPreference")).toHaveLength(1);
    expect(radios().map((r) => r.checked)).toEqual([false, true]);
    expect(speedInput().value).toBe("2048");
    expect(speedInput().disabled).toBe(false);
  });

  it("shows what the launcher stored for the switch", async () => {
    const { bridge } = await renderDrawer(
      {},
      { answers: { GetPreference: preference({ enableSpeedLimit: false }) } },
    );
    expect(speedInput().disabled).toBe(true);
    // The input keeps its value while disabled.
    expect(speedInput().value).toBe("2048");
    await act(async () => fireEvent.click(radios()[1]!));
    expect(sent(bridge, "SetEnableSpeedLimit")).toEqual([true]);
    expect(speedInput().disabled).toBe(false);
    // Enabling it again sends no value of its own.
    expect(bridge.called()).not.toContain("SetMaxDownloadSpeed");

    bridge.answers.SetEnableSpeedLimit = () => true;
    await act(async () => fireEvent.click(radios()[0]!));
    expect(sent(bridge, "SetEnableSpeedLimit")).toEqual([true, false]);
    expect(radios().map((r) => r.checked)).toEqual([false, true]);
  });

  it("chooses the limit when the greyed field is pressed, and focuses it", async () => {
    const { bridge } = await renderDrawer(
      {},
      { answers: { GetPreference: preference({ enableSpeedLimit: false }) } },
    );
    expect(speedInput().disabled).toBe(true);
    await act(async () => fireEvent.click($(".app-speed-limit-cover")!));
    expect(sent(bridge, "SetEnableSpeedLimit")).toEqual([true]);
    expect(speedInput().disabled).toBe(false);
    expect(document.activeElement).toBe(speedInput());
    expect($(".app-speed-limit-cover")).toBeNull();
  });

  it.each<[string, string, "blur" | "enter" | null, number, string]>([
    ["emptied", "", null, 1024, "1024"],
    ["in range", "4096", null, 4096, "4096"],
    ["below the bound, on leaving", "50", "blur", 128, "128"],
    ["above the bound, on Enter", "200000", "enter", 102400, "102400"],
  ])("%s: sends %s", async (_, typed, finish, stored, shown) => {
    const { bridge } = await renderDrawer();
    const input = speedInput();
    await act(async () => {
      fireEvent.focus(input);
      fireEvent.change(input, { target: { value: typed } });
    });
    if (finish) expect(bridge.called()).not.toContain("SetMaxDownloadSpeed");
    await act(async () => {
      if (finish === "blur") fireEvent.blur(input);
      if (finish === "enter")
        fireEvent.keyDown(input, { key: "Enter", code: "Enter", keyCode: 13 });
    });
    if (!finish) await act(async () => fireEvent.blur(input));
    expect(sent(bridge, "SetMaxDownloadSpeed")).toEqual([stored]);
    expect(speedInput().value).toBe(shown);
  });

  it("steps by one within the bounds with the arrow keys", async () => {
    const { bridge } = await renderDrawer(
      {},
      { answers: { GetPreference: preference({ maxDownloadSpeed: 102400 }) } },
    );
    await act(async () => fireEvent.keyDown(speedInput(), { key: "ArrowUp", keyCode: 38 }));
    await act(async () => fireEvent.keyDown(speedInput(), { key: "ArrowDown", keyCode: 40 }));
    expect(sent(bridge, "SetMaxDownloadSpeed")).toEqual([102399]);
  });
});
