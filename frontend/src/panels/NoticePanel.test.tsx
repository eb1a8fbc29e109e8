import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type {
  DynamicInformations,
  DynamicInformationsByLanguage,
  Notice,
} from "../bridge/contract";
import { BridgeProvider } from "../bridge/BridgeProvider";
import { changeLanguage } from "../i18n";
import { fakeBridge } from "../test/fakeBridge";
import { $, $$, renderPanel } from "../test/renderPanel";
import { NoticePanel } from "./NoticePanel";

const notice = (title: string, time = "2026-03-04", link = `https://n.example/${title}`) => ({
  title,
  link,
  time,
});

const entry = (over: Partial<DynamicInformations> = {}): DynamicInformations => ({
  banner: [{ img: "/b1.png", link: "https://b.example/1" }],
  announcement: [notice("A1"), notice("A2")],
  activities: [notice("E1")],
  news: [notice("N1")],
  ...over,
});

const visible = () => $(".app-game-notice-panel")?.style.visibility === "visible";
const titles = () =>
  $$(".ant-tabs-content-active .app-game-notifications-title").map((e) => e.textContent);
const tabLabels = () => $$(".app-announcements-tab-content").map((e) => e.textContent);
const activeLabel = () => $(".ant-tabs-tab-active .app-announcements-tab-content")?.textContent;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 5, 1, 12, 0, 0));
});
afterEach(() => vi.useRealTimers());

describe("NoticePanel's choice of entry", () => {
  it.each<[string, string, DynamicInformationsByLanguage | null, string | null]>([
    [
      "own language",
      "de_DE",
      { de_DE: entry({ announcement: [notice("DE")] }), default: entry() },
      "DE",
    ],
    ["default in any language", "ko_KR", { default: entry({ announcement: [notice("D")] }) }, "D"],
    ["neither present", "fr_FR", { en_US: entry() }, null],
    ["no payload yet", "en_US", null, null],
  ])("%s", async (_, lang, informations, first) => {
    await renderPanel(<NoticePanel informations={informations} />, { lang });
    expect(visible()).toBe(first !== null);
    // The panel keeps its space even while invisible.
    expect($(".app-game-contents-area")).not.toBeNull();
    if (first) expect(titles()[0]).toBe(first);
  });

  it("follows a language switch and a later payload at once", async () => {
    const first = {
      en_US: entry({ announcement: [notice("EN")] }),
      ja_JP: entry({ announcement: [notice("JA")] }),
    };
    const bridge = fakeBridge();
    await act(() => changeLanguage("en_US"));
    const view = render(
      <BridgeProvider bridge={bridge}>
        <NoticePanel informations={first} />
      </BridgeProvider>,
    );
    expect(titles()).toEqual(["EN"]);
    await act(() => changeLanguage("ja_JP"));
    expect(titles()).toEqual(["JA"]);
    // A new payload replaces the old one as a whole: no ja_JP any more.
    view.rerender(
      <BridgeProvider bridge={bridge}>
        <NoticePanel informations={{ en_US: entry() }} />
      </BridgeProvider>,
    );
    expect(visible()).toBe(false);
  });
});

describe("NoticePanel's tabs", () => {
  it("orders the present tabs and opens the announcements first", async () => {
    await renderPanel(<NoticePanel informations={{ default: entry() }} />, { lang: "en_US" });
    expect(tabLabels()).toEqual(["Events", "Notices", "News"]);
    expect(activeLabel()).toBe("Notices");
    fireEvent.click($$(".ant-tabs-tab")[2]!);
    expect(titles()).toEqual(["N1"]);
  });

  it.each<[string, Partial<DynamicInformations>, string[], string | undefined]>([
    ["no announcements", { announcement: [] }, ["Events", "News"], "Events"],
    ["announcements null", { announcement: null, activities: null }, ["News"], "News"],
    ["all lists empty", { announcement: [], activities: null, news: [] }, [], undefined],
  ])("%s", async (_, over, labels, active) => {
    await renderPanel(<NoticePanel informations={{ default: entry(over) }} />);
    expect(tabLabels()).toEqual(labels);
    expect(activeLabel()).toBe(active);
    // The banners still show.
    expect(visible()).toBe(true);
    expect($(".app-game-banner-img")).not.toBeNull();
  });

  it("sizes the Notices label 17 px only in German", async () => {
    await renderPanel(<NoticePanel informations={{ default: entry() }} />, { lang: "de_DE" });
    const sizes = $$(".app-announcements-tab-content").map((e) => e.style.fontSize);
    expect(sizes).toEqual(["18px", "17px", "18px"]);
    expect(tabLabels()[1]).not.toBe("notice");
  });
});

describe("a notice line", () => {
  const lines = (announcement: Notice[]) => ({ default: entry({ announcement }) });

  it("shows this year's dates narrow and others wide", async () => {
    await renderPanel(
      <NoticePanel
        informations={lines([notice("now", "2026-01-09 08:00"), notice("old", "2025-12-31")])}
      />,
    );
    const rows = $$(".ant-tabs-content-active .app-game-notifications-link");
    expect(
      rows.map((row) => row.querySelector(".app-game-notifications-time")?.textContent),
    ).toEqual(["01-09", "2025-12-31"]);
    const spans = rows.map((row) => row.querySelector(".app-game-notifications-time")!.className);
    expect(spans[0]).toContain("ant-col-3");
    expect(spans[1]).toContain("ant-col-6");
    expect(rows[0]!.querySelector(".ant-col-21")).not.toBeNull();
  });

  it("opens its link as a whole, and only web links", async () => {
    const { bridge } = await renderPanel(
      <NoticePanel
        informations={lines([
          notice("web", "2026-01-01", "https://n.example/web"),
          notice("file", "2026-01-01", "file:///etc/passwd"),
        ])}
      />,
    );
    const [web, file] = $$(".ant-tabs-content-active .app-game-notifications-time");
    const outer = vi.fn();
    document.body.addEventListener("click", outer);
    fireEvent.click(web!);
    fireEvent.click(file!);
    document.body.removeEventListener("click", outer);
    expect(bridge.calls.filter((c) => c.method === "Shell.OpenURL")).toEqual([
      { method: "Shell.OpenURL", args: ["https://n.example/web"] },
    ]);
    // The click stops at the link.
    expect(outer).not.toHaveBeenCalled();
    expect($(".app-game-notifications-link a")?.getAttribute("href")).toBe("#");
  });
});

describe("the banners", () => {
  const realSlides = () => $$(".slick-slide:not(.slick-cloned) .app-game-banner-img");

  it("one banner: no strips, and an empty link opens nothing", async () => {
    const { bridge } = await renderPanel(
      <NoticePanel
        informations={{ default: entry({ banner: [{ img: "/one.png", link: "" }] }) }}
      />,
    );
    expect($(".app-game-banner-prev")).toBeNull();
    expect($(".app-game-banner-next")).toBeNull();
    fireEvent.click(realSlides()[0]!);
    expect(bridge.called()).not.toContain("Shell.OpenURL");
  });

  it("opens a banner's link; the strips move the slides and open nothing", async () => {
    const banners = [
      { img: "/a.png", link: "https://b.example/a" },
      { img: "/b.png", link: "https://b.example/b" },
    ];
    const { bridge } = await renderPanel(
      <NoticePanel informations={{ default: entry({ banner: banners }) }} />,
    );
    expect(realSlides().map((img) => img.getAttribute("src"))).toEqual(["/a.png", "/b.png"]);
    fireEvent.click(realSlides()[1]!);
    expect(bridge.calls.at(-1)).toEqual({ method: "Shell.OpenURL", args: ["https://b.example/b"] });
    const before = bridge.calls.length;
    expect($(".app-game-banner-prev")).not.toBeNull();
    fireEvent.click($(".app-game-banner-next")!);
    fireEvent.click($(".app-game-banner-prev")!);
    expect(bridge.calls.length).toBe(before);
    expect($$(".slick-dots li")).toHaveLength(2);
  });

  it("wraps around at both ends and starts again when the number of banners changes", async () => {
    const banner = (name: string) => ({ img: `/${name}.png`, link: "" });
    const two = { default: entry({ banner: [banner("a"), banner("b")] }) };
    const bridge = fakeBridge();
    const view = render(
      <BridgeProvider bridge={bridge}>
        <NoticePanel informations={two} />
      </BridgeProvider>,
    );
    const current = () => $(".slick-slide.slick-current")?.getAttribute("data-index");
    const settle = () => act(() => new Promise((done) => setTimeout(done, 600)));
    expect(current()).toBe("0");
    fireEvent.click($(".app-game-banner-prev")!);
    await settle();
    expect(current()).toBe("1");
    fireEvent.click($(".app-game-banner-next")!);
    await settle();
    expect(current()).toBe("0");
    fireEvent.click($$(".slick-dots li button")[1]!);
    await settle();
    expect(current()).toBe("1");
    view.rerender(
      <BridgeProvider bridge={bridge}>
        <NoticePanel
          informations={{ default: entry({ banner: [banner("a"), banner("b"), banner("c")] }) }}
        />
      </BridgeProvider>,
    );
    expect(current()).toBe("0");
  });
});
