// Looking aid, never built into the page: renders the main screen in the
// state, language and flags named by the query, e.g.
//   states.html?state=5&lang=ko_KR&paused=1&running=1&waiting=clearData&dialog=Tip_Error2
import { createRoot } from "react-dom/client";
import { App } from "../src/App";
import { bridge } from "../src/bridge";
import { createDialogStack } from "../src/dialog/dialogStack";
import { openError, openTip } from "../src/dialog/shapes";
import { installFrame } from "../src/frame/frame";
import "../src/frame/frame.css";
import { changeLanguage, translate } from "../src/i18n";
import type { LauncherState } from "../src/state/launcherState";
import { createScreenStore } from "../src/state/screenStore";

const query = new URLSearchParams(location.search);
await changeLanguage(query.get("lang") ?? "zh_CN");
const store = createScreenStore({
  launcherState: Number(query.get("state") ?? 0) as LauncherState,
  paused: query.has("paused"),
  gameRunning: query.has("running"),
  drawerOpen: query.has("drawer"),
  sdk: "tamblin",
  dataPath: "C:\\Program Files\\Vellmarch\\data",
  percent: 42,
  progressText: "1.24GB / 2.95GB",
  speedText: "12.50" + translate("mbyte"),
  waiting: query.has("waiting"),
  waitingText: translate(query.get("waiting") ?? ""),
});
const dialogs = createDialogStack();
const dialog = query.get("dialog");
if (dialog === "tip") openTip(dialogs, "Tip_Error7");
else if (dialog) openError(dialogs, dialog, { onRetry: () => undefined, onQuit: () => undefined });
installFrame(window);
createRoot(document.getElementById("root")!).render(
  <App bridge={bridge} store={store} dialogs={dialogs} />,
);
