import { Modal } from "antd";
import { createContext, useContext, useSyncExternalStore } from "react";
import type { ReactNode } from "react";
import { useLocale } from "../i18n";
import type { DialogStack, OpenDialog } from "./dialogStack";
import "./MessageDialog.css";

// antd's modals start at 1000; each later dialog sits one level higher.
const BASE_LEVEL = 1000;

function MessageDialog({
  dialog,
  level,
  onAnswer,
}: {
  dialog: OpenDialog;
  level: number;
  onAnswer: (button: "ok" | "cancel") => void;
}) {
  const { t } = useLocale();
  const { content, okText, cancelText, onCancel } = dialog.options;
  return (
    <Modal
      open
      centered
      width={520}
      zIndex={level}
      closable={false}
      mask={{ closable: false }}
      keyboard={false}
      footer={null}
      rootClassName="app-dialog"
      classNames={{ container: "app-dialog-container", body: "app-dialog-body" }}
    >
      <div className="app-dialog-content">{content}</div>
      <div className="app-dialog-options">
        {onCancel && (
          <button
            type="button"
            className="app-dialog-btn app-dialog-btn-cancel"
            onClick={() => onAnswer("cancel")}
          >
            {cancelText ?? t("cancel")}
          </button>
        )}
        <button
          type="button"
          className="app-dialog-btn app-dialog-btn-confirm"
          onClick={() => onAnswer("ok")}
        >
          {okText ?? t("confirm")}
        </button>
      </div>
    </Modal>
  );
}

/** Renders every open dialog, the newest on top. */
export function DialogHost({ stack }: { stack: DialogStack }) {
  const dialogs = useSyncExternalStore(stack.subscribe, stack.list, stack.list);
  return (
    <>
      {dialogs.map((dialog, index) => (
        <MessageDialog
          key={dialog.id}
          dialog={dialog}
          level={BASE_LEVEL + index}
          onAnswer={(button) => stack.answer(dialog.id, button)}
        />
      ))}
    </>
  );
}

const DialogContext = createContext<DialogStack | null>(null);

export function DialogProvider({ stack, children }: { stack: DialogStack; children: ReactNode }) {
  return (
    <DialogContext.Provider value={stack}>
      {children}
      <DialogHost stack={stack} />
    </DialogContext.Provider>
  );
}

export function useDialogs(): DialogStack {
  const stack = useContext(DialogContext);
  if (!stack) throw new Error("useDialogs outside DialogProvider");
  return stack;
}
