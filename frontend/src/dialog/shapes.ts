// The dialog shapes the screen uses. Texts are looked up when the dialog
// opens; callers pass keys.
import { translate } from "../i18n";
import type { DialogStack } from "./dialogStack";

type Lookup = (key: string) => string;

/** Information or refusal: confirm only. */
export function openTip(
  dialogs: DialogStack,
  key: string,
  onOk?: () => void,
  t: Lookup = translate,
) {
  return dialogs.open({ content: t(key), onOk });
}

/** Failure of a long step: quit on the left, retry on the right. */
export function openError(
  dialogs: DialogStack,
  key: string,
  handlers: { onRetry: () => void; onQuit: () => void },
  t: Lookup = translate,
) {
  return dialogs.open({
    content: t(key),
    okText: t("retry"),
    cancelText: t("quit"),
    onOk: handlers.onRetry,
    onCancel: handlers.onQuit,
  });
}

/** Asks before a download; declining quits the launcher. */
export function openUpdateConfirmation(
  dialogs: DialogStack,
  sizeText: string,
  handlers: { onConfirm: () => void; onQuit: () => void },
  t: Lookup = translate,
) {
  return dialogs.open({
    content: t("confirmTip_Update").split("{0}").join(sizeText),
    okText: t("confirm"),
    cancelText: t("quit"),
    onOk: handlers.onConfirm,
    onCancel: handlers.onQuit,
  });
}

/** Asks before erasing; cancel only closes. */
export function openEraseConfirmation(
  dialogs: DialogStack,
  onConfirm: () => void,
  t: Lookup = translate,
) {
  return dialogs.open({
    content: t("confirmTip_Clear"),
    okText: t("confirm"),
    cancelText: t("cancel"),
    onOk: onConfirm,
    onCancel: () => undefined,
  });
}

/** A new launcher was installed: the only way on is to quit. */
export function openRestart(dialogs: DialogStack, onQuit: () => void, t: Lookup = translate) {
  return dialogs.open({ content: t("App_Need_Restart"), okText: t("confirm"), onOk: onQuit });
}
