import { afterEach, describe, expect, it } from "vitest";
import { installFrame } from "./frame";

let remove: () => void = () => undefined;
afterEach(() => remove());

function resizeTo(width: number) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  window.dispatchEvent(new Event("resize"));
}

function press(init: KeyboardEventInit) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("page frame", () => {
  it("zooms the body to the window's width over 1300 on every resize", () => {
    resizeTo(1300);
    remove = installFrame(window);
    expect(document.body.style.getPropertyValue("zoom")).toBe("1");
    resizeTo(1216);
    expect(Number(document.body.style.getPropertyValue("zoom"))).toBeCloseTo(1216 / 1300, 10);
    resizeTo(1300);
    expect(document.body.style.getPropertyValue("zoom")).toBe("1");
  });

  it("swallows the zoom keys with Ctrl or Meta and nothing else", () => {
    remove = installFrame(window);
    expect(press({ key: "+", ctrlKey: true })).toBe(true);
    expect(press({ key: "-", ctrlKey: true })).toBe(true);
    expect(press({ key: "-", metaKey: true })).toBe(true);
    expect(press({ key: "+" })).toBe(false);
    expect(press({ key: "a", ctrlKey: true })).toBe(false);
  });

  it("refuses drag-start and the context menu", () => {
    remove = installFrame(window);
    for (const name of ["dragstart", "contextmenu"]) {
      const event = new Event(name, { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      expect(event.defaultPrevented, name).toBe(true);
    }
  });
});
