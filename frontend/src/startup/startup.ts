// What the page does once it first appears: learn the language, the data
// folder and the edition, then show and fit the window on the load event.
import type { Bridge } from "../bridge";
import { changeLanguage } from "../i18n";
import type { ScreenStore } from "../state/screenStore";
import { showAndFitWindow } from "./windowFit";

type StartupBridge = Pick<Bridge, "kind" | "call" | "shell">;

export interface StartupHooks {
  /** Runs once the preference and configuration are asked for: event listeners. */
  subscribe?: () => void;
  /** Runs after the window is shown and fitted (telemetry, launcher check). */
  afterWindowShown?: () => void;
}

export function loadPreferenceAndConfig(bridge: Pick<Bridge, "call">, store: ScreenStore): void {
  bridge
    .call("GetPreference")
    .then(async (preference) => {
      store.dispatch({ type: "dataPath", path: preference.dataPath });
      await changeLanguage(preference.lang);
    })
    .catch((e: unknown) => console.warn("GetPreference failed:", e));
  bridge
    .call("GetConfig")
    .then((config) =>
      store.dispatch({
        type: "config",
        appVersion: config.appVersion,
        sdk: config.sdk,
        isMainland: config.isMainland,
      }),
    )
    .catch((e: unknown) => console.warn("GetConfig failed:", e));
}

export function onDocumentLoad(win: Window, run: () => void): void {
  if (win.document.readyState === "complete") queueMicrotask(run);
  else win.addEventListener("load", run, { once: true });
}

export function startPage(
  win: Window,
  bridge: StartupBridge,
  store: ScreenStore,
  hooks: StartupHooks = {},
) {
  // Both calls go out together; neither waits for the other or for the events.
  loadPreferenceAndConfig(bridge, store);
  hooks.subscribe?.();
  if (bridge.kind === "none") return;
  onDocumentLoad(win, () => {
    showAndFitWindow(bridge.shell, win.screen)
      .catch((e: unknown) => console.warn("showing the window failed:", e))
      .finally(() => hooks.afterWindowShown?.());
  });
}
