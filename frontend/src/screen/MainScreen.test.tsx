import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { changeLanguage } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { renderScreen } from "../test/renderScreen";

const { None, UpdatingApp, Checking, FirstFetch, Ready, Updating, Done } = LauncherState;

afterEach(async () => {
  await changeLanguage("zh_CN");
});

const q = (selector: string) => document.querySelector<HTMLElement>(selector);

// What each state shows, as the screen's state table gives it.
const STATE_TABLE = [
  {
    state: None,
    label: "检查更新",
    enabled: false,
    menu: false,
    waiting: false,
    column: "empty",
    pause: false,
  },
  {
    state: UpdatingApp,
    label: "检查更新",
    enabled: false,
    menu: false,
    waiting: true,
    column: "progress",
    pause: false,
  },
  {
    state: Checking,
    label: "检查更新",
    enabled: false,
    menu: false,
    waiting: true,
    column: "progress",
    pause: false,
  },
  {
    state: FirstFetch,
    label: "获取游戏",
    enabled: true,
    menu: true,
    waiting: false,
    column: "dataPath",
    pause: false,
  },
  {
    state: Ready,
    label: "获取更新",
    enabled: true,
    menu: true,
    waiting: false,
    column: "empty",
    pause: false,
  },
  {
    state: Updating,
    label: "更新中...",
    enabled: false,
    menu: false,
    waiting: true,
    column: "progress",
    pause: true,
  },
  {
    state: Done,
    label: "开始游戏",
    enabled: true,
    menu: true,
    waiting: false,
    column: "empty",
    pause: false,
  },
] as const;

describe("main screen by state", () => {
  it.each(STATE_TABLE)(
    "state $state",
    ({ state, label, enabled, menu, waiting, column, pause }) => {
      renderScreen({ launcherState: state, dataPath: "D:\\Vellmarch" });
      const button = q(".app-game-entry-btn") as HTMLButtonElement;
      expect(button.textContent).toBe(label);
      expect(button.disabled).toBe(!enabled);
      expect((q(".app-game-entry-menu-btn") as HTMLButtonElement).disabled).toBe(!menu);
      expect(q(".app-game-bottom-space")?.classList.contains("waiting")).toBe(waiting);
      expect(q(".app-game-update-progress") !== null).toBe(column === "progress");
      expect(q(".app-game-data-path") !== null).toBe(column === "dataPath");
      expect(q(".app-game-pause-btn") !== null).toBe(pause);
      expect((q(".app-window-btn-close") as HTMLButtonElement).disabled).toBe(
        state === UpdatingApp,
      );
    },
  );

  it("gives the running game the waiting look and a disabled menu in any state", () => {
    renderScreen({ launcherState: Done, gameRunning: true });
    expect(q(".app-game-bottom-space")?.classList.contains("waiting")).toBe(true);
    expect((q(".app-game-entry-menu-btn") as HTMLButtonElement).disabled).toBe(true);
    expect((q(".app-game-entry-btn") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("progress column", () => {
  const progress = { percent: 42, progressText: "1.00MB / 2.00MB", speedText: "512.00千字节" };

  it.each([
    [UpdatingApp, "启动器更新中 42 %"],
    [Checking, "校验本地资源 42 %"],
    [Updating, "下载中 42 %"],
  ])("titles state %d as %s", (state, title) => {
    renderScreen({ launcherState: state, ...progress });
    expect(q(".app-game-update-progress-title")?.textContent).toBe(title);
    expect(q(".app-game-update-progress-desc")?.textContent).toBe(" (1.00MB / 2.00MB)");
  });

  it("shows the speed except while checking files, and 'paused' while paused", () => {
    const { unmount } = renderScreen({ launcherState: Updating, ...progress });
    expect(q(".app-game-update-speed")?.textContent).toBe("下载速度：512.00千字节/秒");
    unmount();
    renderScreen({ launcherState: Checking, ...progress }).unmount();
    expect(q(".app-game-update-speed")).toBeNull();
    renderScreen({ launcherState: Updating, paused: true, ...progress });
    expect(q(".app-game-update-speed")?.textContent).toBe("已暂停");
  });

  it.each([
    ["no figures yet", {}, "下载中 0 %", null, ""],
    ["a stalled download", { waitingServer: true }, "下载中 0 %", null, "下载连接中..."],
    [
      "the time left beside the speed",
      { speedText: "1.50兆", remainingSeconds: 3725 },
      "下载中 0 %",
      null,
      "下载速度：1.50兆/秒完成需要 1:02:05",
    ],
    [
      "neither waiting nor time left while paused",
      { paused: true, waitingServer: true, remainingSeconds: 5 },
      "下载中 0 %",
      null,
      "已暂停",
    ],
  ])("shows nothing absent: %s", (_, fields, title, desc, speed) => {
    renderScreen({
      launcherState: Updating,
      percent: 0,
      progressText: "",
      speedText: "",
      ...fields,
    });
    expect(q(".app-game-update-progress-title")?.textContent).toBe(title);
    expect(q(".app-game-update-progress-desc")?.textContent ?? null).toBe(desc);
    expect(q(".app-game-update-speed")?.textContent).toBe(speed);
  });

  it("shows no empty brackets while the check has counted nothing", () => {
    renderScreen({ launcherState: Checking, percent: 0, progressText: "" });
    expect(q(".app-game-update-progress-line")?.textContent).toBe("校验本地资源 0 %");
  });

  it("shows the data path and a change-path link that runs the change", () => {
    const runDataDirChange = vi.fn();
    renderScreen({ launcherState: FirstFetch, dataPath: "D:\\Vellmarch" }, { runDataDirChange });
    expect(q(".app-game-data-path-text")?.textContent).toBe("D:\\Vellmarch");
    fireEvent.click(screen.getByText("修改游戏存储路径"));
    expect(runDataDirChange).toHaveBeenCalledOnce();
  });

  it("swaps the pause image for the resume image while paused", () => {
    const onPause = vi.fn();
    const { store } = renderScreen({ launcherState: Updating }, { onPause });
    const img = () => q(".app-game-pause-img")?.getAttribute("src");
    expect(img()).toBe("/assets/images/app-update-pause.png");
    act(() => store.dispatch({ type: "paused", paused: true }));
    expect(img()).toBe("/assets/images/app-update-resume.png");
    fireEvent.click(q(".app-game-pause-btn")!);
    expect(onPause).toHaveBeenCalledOnce();
  });
});

describe("main screen by language", () => {
  it.each([
    ["zh_CN", "28px"],
    ["zh_TW", "28px"],
    ["ja_JP", "28px"],
    ["ko_KR", "28px"],
    ["th_TH", "28px"],
    ["en_US", "20px"],
    ["es_ES", "20px"],
    ["fr_FR", "20px"],
    ["id_ID", "18px"],
    ["de_DE", "18px"],
  ])("%s: main label %s, language class, Korean mark only for ko_KR", async (lang, size) => {
    await changeLanguage(lang);
    renderScreen({ launcherState: Done });
    expect(q(".app-game-entry-text")?.style.fontSize).toBe(size);
    expect(q(".app-game-entry-btn")?.classList.contains(lang)).toBe(true);
    expect(q(".app-game-main-theme-komark") !== null).toBe(lang === "ko_KR");
  });

  it("sizes the menu items by language and runs the picked item", async () => {
    const onEntryMenu = vi.fn();
    renderScreen({ launcherState: Ready }, { onEntryMenu });
    fireEvent.click(q(".app-game-entry-menu-btn")!);
    const items = await waitFor(() => {
      const found = document.querySelectorAll<HTMLElement>(".app-game-entry-menu-item");
      expect(found).toHaveLength(3);
      return found;
    });
    expect([...items].map((item) => item.textContent)).toEqual([
      "安装位置",
      "一键修复",
      "清除下载资源",
    ]);
    expect(items[0]?.style.fontSize).toBe("16px");
    expect(items[0]?.style.fontFamily).toBe("default-normal");
    expect(items[0]?.classList.contains("zh_CN")).toBe(true);
    await act(() => changeLanguage("en_US"));
    expect(items[1]?.style.fontSize).toBe("12px");
    fireEvent.click(items[1]!);
    expect(onEntryMenu).toHaveBeenCalledWith("2");
  });

  it("switches the header, logo and title art with the language", async () => {
    renderScreen();
    expect(q(".app-top-logo")?.getAttribute("src")).toBe("/assets/images/app-logo-zh.png");
    await act(() => changeLanguage("de_DE"));
    expect(q(".app-top-logo")?.getAttribute("src")).toBe("/assets/images/app-logo-en.png");
    expect(q(".app-game-main-theme-title")?.getAttribute("src")).toBe(
      "/assets/images/app-theme-title-de.png",
    );
  });
});

describe("header", () => {
  it("requests the sdk's icon only once the configuration has named it", () => {
    const { store } = renderScreen();
    expect(q(".app-logo")).toBeNull();
    act(() =>
      store.dispatch({ type: "config", appVersion: "1.2.3", sdk: "orvane", isMainland: false }),
    );
    expect(q(".app-logo")?.getAttribute("src")).toBe("/assets/images/app-icon-orvane.png");
  });

  it("marks both move regions as the drag region", () => {
    renderScreen();
    const regions = document.querySelectorAll<HTMLElement>(".app-move-region");
    expect(regions).toHaveLength(2);
    for (const region of regions) {
      expect(region.style.getPropertyValue("--launcher-draggable")).toBe("drag");
    }
  });

  it("toggles the drawer, minimises, and closes by quitting or, while the game runs, hiding", () => {
    const { store, calls } = renderScreen({ launcherState: Done });
    fireEvent.click(q(".app-window-btn-settings")!);
    expect(store.getState().drawerOpen).toBe(true);
    expect(q(".app-window-btn-settings")?.classList.contains("app-window-btn-toggled")).toBe(true);
    expect(q(".app-drawer-container")?.style.display).toBe("block");
    fireEvent.click(q(".app-window-btn-minimise")!);
    fireEvent.click(q(".app-window-btn-close")!);
    act(() => store.dispatch({ type: "gameRunning", running: true }));
    fireEvent.click(q(".app-window-btn-close")!);
    // The drawer reads the preference on its own; only the window calls matter here.
    expect(calls.filter((name) => name.startsWith("Shell."))).toEqual([
      "Shell.Minimise",
      "Shell.Quit",
      "Shell.Hide",
    ]);
  });
});

describe("waiting mask", () => {
  it("shows its text over the screen while waiting", () => {
    const { store } = renderScreen();
    expect(q(".app-waiting-mask")).toBeNull();
    act(() => store.dispatch({ type: "showWaiting", text: "更改位置" }));
    expect(q(".app-waiting-mask .app-waiting-text")?.textContent).toBe("更改位置");
    act(() => store.dispatch({ type: "hideWaiting" }));
    expect(q(".app-waiting-mask")).toBeNull();
  });
});
