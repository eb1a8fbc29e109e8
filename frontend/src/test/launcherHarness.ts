import type { CheckGameUpdateResult } from "../bridge/contract";
import { createDialogStack } from "../dialog/dialogStack";
import { createLauncher } from "../machine/launcher";
import type { ScreenState } from "../state/screenStore";
import { createScreenStore } from "../state/screenStore";
import { FakeBridge } from "./scriptedBridge";

/** The launcher's procedures over a fake bridge, a real store and a real dialog stack. */
export function launcherHarness(initial: Partial<ScreenState> = {}, bridge = new FakeBridge()) {
  const store = createScreenStore(initial);
  const dialogs = createDialogStack();
  const launcher = createLauncher({ bridge, store, dialogs });
  const top = () => {
    const dialog = dialogs.list().at(-1);
    if (!dialog) throw new Error("no dialog is open");
    return dialog;
  };
  return {
    bridge,
    store,
    dialogs,
    launcher,
    handlers: launcher.handlers,
    state: () => store.getState().launcherState,
    screen: () => store.getState(),
    /** Message texts of the open dialogs, bottom first. */
    dialogTexts: () => dialogs.list().map((dialog) => String(dialog.options.content)),
    /** Button texts of the top dialog: [cancel or null, confirm]. */
    topButtons: () => {
      const { options } = top();
      return [options.onCancel ? (options.cancelText ?? "cancel") : null, options.okText ?? null];
    },
    answerTop: (button: "ok" | "cancel") => dialogs.answer(top().id, button),
  };
}

/** A game check's answer: nothing to download unless over says otherwise. */
export function checkResult(over: Partial<CheckGameUpdateResult> = {}): CheckGameUpdateResult {
  return { currentVersion: "1.0", error: "", isFirstFetch: false, totalUpdateSize: 0, ...over };
}
