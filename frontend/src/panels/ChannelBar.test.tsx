import { act, fireEvent, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { changeLanguage } from "../i18n";
import { $, $$, renderPanel } from "../test/renderPanel";
import { ChannelBar } from "./ChannelBar";

const names = () => $$(".app-channel-entry").map((e) => e.dataset.channel);
const icons = () => $$(".app-channel-entry img").map((img) => img.getAttribute("src"));

const mainland = ["official", "wechat", "qq", "weibo", "chat"];
const english = ["official", "twitter", "facebook", "youtube", "discord", "instagram", "chat"];
const chinese = ["official", "twitter", "facebook", "youtube", "discord", "chat"];
const japanese = ["official", "twitter", "youtube", "discord", "chat"];
const korean = ["official", "twitter", "youtube", "discord", "lounge", "chat"];

describe("ChannelBar", () => {
  it.each<[boolean, string, string[]]>([
    [true, "en_US", mainland],
    [true, "zh_CN", mainland],
    [false, "en_US", english],
    [false, "zh_CN", chinese],
    [false, "zh_TW", chinese],
    [false, "ja_JP", japanese],
    [false, "ko_KR", korean],
    [false, "fr_FR", english],
    [false, "es_ES", english],
    [false, "th_TH", english],
    [false, "id_ID", english],
    [false, "de_DE", english],
  ])("mainland %s, %s", async (isMainland, lang, expected) => {
    await renderPanel(<ChannelBar isMainland={isMainland} sdkName="tamblin" />, { lang });
    expect(names()).toEqual(expected);
    expect(icons().every((src) => src?.startsWith("/assets/images/channel-"))).toBe(true);
  });

  it("shares the Traditional Chinese links between zh_CN and zh_TW and one Discord everywhere", async () => {
    const links = async (lang: string) => {
      const { bridge, unmount } = await renderPanel(<ChannelBar isMainland={false} sdkName="x" />, {
        lang,
      });
      for (const entry of $$(".app-channel-entry")) fireEvent.click(entry.querySelector("img")!);
      const opened = bridge.calls.filter((c) => c.method === "Shell.OpenURL").map((c) => c.args[0]);
      unmount();
      return opened as string[];
    };
    const cn = await links("zh_CN");
    expect(cn).toEqual(await links("zh_TW"));
    expect(cn.every((url) => url.startsWith("https://"))).toBe(true);
    const discord = (urls: string[]) => urls.filter((url) => url.includes("discord"));
    expect(discord(await links("ja_JP"))).toEqual(discord(cn));
    // The customer-service chat differs per language.
    expect((await links("ja_JP")).at(-1)).not.toBe((await links("ko_KR")).at(-1));
  });

  it("switches the list with the language", async () => {
    await renderPanel(<ChannelBar isMainland={false} sdkName="tamblin" />, { lang: "en_US" });
    expect(names()).toEqual(english);
    await act(() => changeLanguage("ko_KR"));
    expect(names()).toEqual(korean);
  });

  it("is hidden in the partner edition", async () => {
    await renderPanel(<ChannelBar isMainland={false} sdkName="quillet" />);
    expect($(".app-channel-bar")).toBeNull();
  });

  it("shows the WeChat QR code on hover and opens nothing for it", async () => {
    const { bridge } = await renderPanel(<ChannelBar isMainland sdkName="tamblin" />);
    const wechat = $('[data-channel="wechat"]')!;
    expect(wechat.closest("a")).toBeNull();
    fireEvent.click(wechat.querySelector("img")!);
    expect(bridge.called()).not.toContain("Shell.OpenURL");
    fireEvent.mouseEnter(wechat);
    await waitFor(() =>
      expect($(".app-channel-qr")?.getAttribute("src")).toBe(
        "/assets/images/channel-wechat-qr.png",
      ),
    );
  });
});
