// Looking aid, never built into the page: the main screen with sample notices
// and a bridge that answers in the page itself, e.g.
//   panels.html?lang=de_DE&drawer&mainland&sdk=quillet&limit
import { createRoot } from "react-dom/client";
import { App } from "../src/App";
import type { DynamicInformationsByLanguage } from "../src/bridge";
import { createDialogStack } from "../src/dialog/dialogStack";
import { installFrame } from "../src/frame/frame";
import "../src/frame/frame.css";
import { changeLanguage } from "../src/i18n";
import { LauncherState } from "../src/state/launcherState";
import { createScreenStore } from "../src/state/screenStore";
import { fakeBridge } from "../src/test/fakeBridge";

const query = new URLSearchParams(location.search);
const lang = query.get("lang") ?? "zh_CN";
await changeLanguage(lang);

const banner = (hue: number, text: string) => ({
  link: query.has("nolinks") ? "" : "https://www.vellmarch.example/banner",
  img:
    "data:image/svg+xml," +
    encodeURIComponent(
      `<svg xmlns="http://www.w3.org/2000/svg" width="460" height="240">` +
        `<defs><linearGradient id="g"><stop offset="0" stop-color="hsl(${hue},60%,35%)"/>` +
        `<stop offset="1" stop-color="hsl(${hue + 40},70%,55%)"/></linearGradient></defs>` +
        `<rect width="460" height="240" fill="url(#g)"/>` +
        `<text x="30" y="140" font-size="44" fill="white" font-family="sans-serif">${text}</text></svg>`,
    ),
});

const year = new Date().getFullYear();
const notices = (prefix: string, count: number) =>
  Array.from({ length: count }, (_, index) => ({
    title: `${prefix} ${index + 1}: a notice title long enough to be cut off at the end of its line`,
    link: `https://www.vellmarch.example/news/${prefix}/${index}`,
    time:
      index % 3 === 2
        ? `${year - 1}-11-0${index % 9}`
        : `${year}-0${(index % 9) + 1}-1${index % 9}`,
  }));

const informations: DynamicInformationsByLanguage = {
  default: {
    banner: [banner(200, "Open beta"), banner(10, "New season"), banner(120, "Events")],
    announcement: notices("Notice", 6),
    activities: notices("Event", 2),
    news: query.has("nonews") ? null : notices("News", 3),
  },
};

const changeLogs = [
  {
    ver: "1.1.73",
    date: "2023-08-04",
    content: "1. Updated to content version 0.9.1.\n2. Fixed known problems.",
  },
  { ver: "1.1.52", date: "2023-07-19", content: "Fixed some problems." },
  { ver: "1.1.49", date: "2023-07-15", content: "Launcher of the open beta." },
];

let stored = { lang, enableSpeedLimit: query.has("limit"), maxDownloadSpeed: 2048 };
// The test bridge answers from this table, so the preview behaves as the tests see it.
const bridge = fakeBridge({
  GetPreference: () => ({ dataPath: "C:\\Games\\Vellmarch\\data", ...stored }),
  GetChangeLogs: () => changeLogs,
  SetLanguage: (code: unknown) => ((stored = { ...stored, lang: String(code) }), code),
  SetEnableSpeedLimit: (v: unknown) => ((stored = { ...stored, enableSpeedLimit: Boolean(v) }), v),
  SetMaxDownloadSpeed: (v: unknown) => ((stored = { ...stored, maxDownloadSpeed: Number(v) }), v),
});

const store = createScreenStore({
  launcherState: LauncherState.Done,
  drawerOpen: query.has("drawer"),
  isMainland: query.has("mainland"),
  sdk: query.get("sdk") ?? "tamblin",
  appVersion: "1.1.73",
  contentVersion: "0.9.1",
  informations: query.has("empty") ? null : informations,
});
installFrame(window);
createRoot(document.getElementById("root")!).render(
  <App bridge={bridge} store={store} dialogs={createDialogStack()} />,
);
