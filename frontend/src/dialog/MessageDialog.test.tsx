import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { changeLanguage, translate } from "../i18n";
import { createDialogStack } from "./dialogStack";
import { DialogHost } from "./MessageDialog";
import {
  openEraseConfirmation,
  openError,
  openRestart,
  openTip,
  openUpdateConfirmation,
} from "./shapes";

afterEach(async () => {
  await changeLanguage("zh_CN");
});

const contents = () =>
  [...document.querySelectorAll(".app-dialog-content")].map((node) => node.textContent);

const buttons = (dialog: Element) =>
  [...dialog.querySelectorAll(".app-dialog-btn")].map((button) => [
    button.classList.contains("app-dialog-btn-cancel") ? "cancel" : "confirm",
    button.textContent,
  ]);

function dialogOf(text: string): Element {
  const content = [...document.querySelectorAll(".app-dialog-content")].find(
    (node) => node.textContent === text,
  );
  const dialog = content?.closest(".app-dialog");
  if (!dialog) throw new Error(`no dialog showing ${text}`);
  return dialog;
}

describe("dialog stack", () => {
  it("opens each dialog on top of the others; answering the top one leaves them open", () => {
    const stack = createDialogStack();
    const onOk = vi.fn();
    stack.open({ content: "first" });
    stack.open({ content: "second" });
    const top = stack.open({ content: "third", onOk });
    expect(stack.list().map((dialog) => dialog.options.content)).toEqual([
      "first",
      "second",
      "third",
    ]);

    stack.answer(top, "ok");
    stack.answer(top, "ok");
    expect(onOk).toHaveBeenCalledOnce();
    expect(stack.list().map((dialog) => dialog.options.content)).toEqual(["first", "second"]);
  });

  it("lets a handler open the next dialog, which lands on top", () => {
    const stack = createDialogStack();
    stack.open({ content: "below" });
    const id = stack.open({ content: "answer me", onOk: () => stack.open({ content: "next" }) });
    stack.answer(id, "ok");
    expect(stack.list().map((dialog) => dialog.options.content)).toEqual(["below", "next"]);
  });
});

describe("MessageDialog", () => {
  it("renders every open dialog, later ones higher, and closes only the one answered", async () => {
    const stack = createDialogStack();
    render(<DialogHost stack={stack} />);
    const onCancel = vi.fn();
    act(() => {
      stack.open({ content: "lower", onCancel });
      stack.open({ content: "upper" });
    });
    expect(contents()).toEqual(["lower", "upper"]);
    const levels = ["lower", "upper"].map((text) =>
      Number((dialogOf(text).querySelector(".ant-modal-wrap") as HTMLElement | null)?.style.zIndex),
    );
    expect(levels[1]).toBeGreaterThan(levels[0]!);

    fireEvent.click(dialogOf("lower").querySelector(".app-dialog-btn-cancel")!);
    expect(onCancel).toHaveBeenCalledOnce();
    expect(stack.list().map((dialog) => dialog.options.content)).toEqual(["upper"]);
  });

  it("shows cancel left of confirm only when onCancel is given, with default texts by key", () => {
    const stack = createDialogStack();
    render(<DialogHost stack={stack} />);
    act(() => {
      stack.open({ content: "one button" });
      stack.open({ content: "two buttons", onCancel: () => undefined });
      stack.open({
        content: "own texts",
        okText: "Yes",
        cancelText: "No",
        onCancel: () => undefined,
      });
    });
    expect(buttons(dialogOf("one button"))).toEqual([["confirm", "确定"]]);
    expect(buttons(dialogOf("two buttons"))).toEqual([
      ["cancel", "取消"],
      ["confirm", "确定"],
    ]);
    expect(buttons(dialogOf("own texts"))).toEqual([
      ["cancel", "No"],
      ["confirm", "Yes"],
    ]);
    expect(document.querySelector(".ant-modal-close")).toBeNull();
  });

  it("ignores clicks beside the dialog", () => {
    const stack = createDialogStack();
    render(<DialogHost stack={stack} />);
    act(() => void stack.open({ content: "stay" }));
    const wrap = dialogOf("stay").querySelector(".ant-modal-wrap")!;
    fireEvent.mouseDown(wrap);
    fireEvent.click(wrap);
    fireEvent.keyDown(wrap, { key: "Escape" });
    expect(stack.list()).toHaveLength(1);
  });
});

describe("dialog shapes", () => {
  it("gives each shape its buttons and handlers", async () => {
    await changeLanguage("en_US");
    const stack = createDialogStack();
    render(<DialogHost stack={stack} />);
    const quit = vi.fn();
    const retry = vi.fn();
    const confirm = vi.fn();
    act(() => {
      openTip(stack, "Tip_Error7");
      openError(stack, "Tip_Error2", { onRetry: retry, onQuit: quit });
      openUpdateConfirmation(stack, "1.50GB", { onConfirm: confirm, onQuit: quit });
      openEraseConfirmation(stack, confirm);
      openRestart(stack, quit);
    });
    const t = translate;
    expect(buttons(dialogOf(t("Tip_Error7")))).toEqual([["confirm", "Confirm"]]);
    expect(buttons(dialogOf(t("Tip_Error2")))).toEqual([
      ["cancel", "Quit"],
      ["confirm", "Retry"],
    ]);
    const update = "This update contains 1.50GB of content, update now?";
    expect(buttons(dialogOf(update))).toEqual([
      ["cancel", "Quit"],
      ["confirm", "Confirm"],
    ]);
    expect(buttons(dialogOf(t("confirmTip_Clear")))).toEqual([
      ["cancel", "Cancel"],
      ["confirm", "Confirm"],
    ]);
    expect(buttons(dialogOf(t("App_Need_Restart")))).toEqual([["confirm", "Confirm"]]);

    fireEvent.click(dialogOf(t("Tip_Error2")).querySelector(".app-dialog-btn-confirm")!);
    fireEvent.click(dialogOf(update).querySelector(".app-dialog-btn-cancel")!);
    fireEvent.click(dialogOf(t("confirmTip_Clear")).querySelector(".app-dialog-btn-cancel")!);
    fireEvent.click(dialogOf(t("App_Need_Restart")).querySelector(".app-dialog-btn-confirm")!);
    expect(retry).toHaveBeenCalledOnce();
    expect(quit).toHaveBeenCalledTimes(2);
    expect(confirm).not.toHaveBeenCalled();
    expect(contents()).toEqual([t("Tip_Error7")]);
  });

  it("fills every placeholder of the update question", () => {
    const stack = createDialogStack();
    const t = (key: string) => (key === "confirmTip_Update" ? "{0} of {0}" : key);
    openUpdateConfirmation(stack, "2.00MB", { onConfirm: vi.fn(), onQuit: vi.fn() }, t);
    expect(stack.list()[0]?.options.content).toBe("2.00MB of 2.00MB");
  });
});
