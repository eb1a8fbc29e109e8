// The game's official channels, one list per region, in the order the icons
// stand. The addresses are product settings; each overseas list points to
// the accounts for its language, and every list shares one Discord server.
import { channelListLanguage } from "../i18n";

export type ChannelEntry =
  { name: string; icon: string; link: string } | { name: string; icon: string; qr: string };

const IMAGES = "/assets/images";
const SITE = "https://www.vellmarch.example";
const DISCORD = "https://discord.example/invite/vellmarch";

const icon = (file: string) => `${IMAGES}/${file}`;
const chat = (lang: string) => `https://support.vellmarch.example/chat?lang=${lang}`;

const officialSite = (path: string): ChannelEntry => ({
  name: "official",
  icon: icon("channel-official-web.png"),
  link: `${SITE}${path}`,
});
const twitter = (account: string): ChannelEntry => ({
  name: "twitter",
  icon: icon("channel-twitter.png"),
  link: `https://twitter.example/${account}`,
});
const facebook = (account: string): ChannelEntry => ({
  name: "facebook",
  icon: icon("channel-facebook.png"),
  link: `https://facebook.example/${account}`,
});
const youtube = (account: string): ChannelEntry => ({
  name: "youtube",
  icon: icon("channel-youtube.png"),
  link: `https://youtube.example/@${account}`,
});
const discord: ChannelEntry = { name: "discord", icon: icon("channel-discord.png"), link: DISCORD };
const customerChat = (lang: string): ChannelEntry => ({
  name: "chat",
  icon: icon("channel-custom-chat.png"),
  link: chat(lang),
});

const traditionalChinese: readonly ChannelEntry[] = [
  officialSite("/tw/"),
  twitter("VellmarchTW"),
  facebook("VellmarchTW"),
  youtube("VellmarchTW"),
  discord,
  customerChat("zh_TW"),
];

export const CHANNEL_LISTS: Readonly<Record<string, readonly ChannelEntry[]>> = {
  mainland: [
    {
      name: "official",
      icon: icon("channel-official-web.png"),
      link: "https://www.vellmarch.example/cn/",
    },
    { name: "wechat", icon: icon("channel-wechat.png"), qr: icon("channel-wechat-qr.png") },
    { name: "qq", icon: icon("channel-qq.png"), link: "https://www.vellmarch.example/cn/qq-group" },
    { name: "weibo", icon: icon("channel-weibo.png"), link: "https://weibo.example/vellmarch" },
    { name: "chat", icon: icon("channel-custom-chat.png"), link: chat("mainland") },
  ],
  en_US: [
    officialSite("/en/"),
    twitter("Vellmarch"),
    facebook("Vellmarch"),
    youtube("Vellmarch"),
    discord,
    {
      name: "instagram",
      icon: icon("channel-instagram.png"),
      link: "https://instagram.example/vellmarch",
    },
    customerChat("en_US"),
  ],
  zh_CN: traditionalChinese,
  zh_TW: traditionalChinese,
  ja_JP: [
    officialSite("/jp/"),
    twitter("VellmarchJP"),
    youtube("VellmarchJP"),
    discord,
    customerChat("ja_JP"),
  ],
  ko_KR: [
    officialSite("/kr/"),
    twitter("VellmarchKR"),
    youtube("VellmarchKR"),
    discord,
    { name: "lounge", icon: icon("channel-lounge.png"), link: "https://lounge.example/vellmarch" },
    customerChat("ko_KR"),
  ],
};

/** The list for the edition and the current language. */
export function channelList(isMainland: boolean, lang: string): readonly ChannelEntry[] {
  if (isMainland) return CHANNEL_LISTS.mainland ?? [];
  return CHANNEL_LISTS[channelListLanguage(lang)] ?? CHANNEL_LISTS.en_US ?? [];
}
