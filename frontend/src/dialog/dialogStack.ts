// Open message dialogs, bottom first. Each open call adds an independent
// dialog on top; answering one closes only that one.
import type { ReactNode } from "react";

export interface MessageDialogOptions {
  content: ReactNode;
  /** Confirm button text; key "confirm" when absent. */
  okText?: string;
  /** Cancel button text; key "cancel" when absent. */
  cancelText?: string;
  onOk?: () => void;
  /** Given: two buttons, cancel on the left. Absent: confirm only. */
  onCancel?: () => void;
}

export interface OpenDialog {
  id: number;
  options: MessageDialogOptions;
}

export interface DialogStack {
  open(options: MessageDialogOptions): number;
  /** Runs the button's handler, if any, and closes that dialog. */
  answer(id: number, button: "ok" | "cancel"): void;
  list(): readonly OpenDialog[];
  subscribe(listener: () => void): () => void;
}

export function createDialogStack(): DialogStack {
  let dialogs: readonly OpenDialog[] = [];
  let nextId = 1;
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const listener of [...listeners]) listener();
  };
  return {
    open(options) {
      const id = nextId++;
      dialogs = [...dialogs, { id, options }];
      changed();
      return id;
    },
    answer(id, button) {
      const dialog = dialogs.find((entry) => entry.id === id);
      if (!dialog) return;
      // Close first, so a handler that opens the next dialog puts it on top.
      dialogs = dialogs.filter((entry) => entry.id !== id);
      changed();
      const handler = button === "ok" ? dialog.options.onOk : dialog.options.onCancel;
      handler?.();
    },
    list: () => dialogs,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
