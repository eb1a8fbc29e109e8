import { describe, expect, it } from "vitest";
import { fittedWindowSize, showAndFitWindow } from "./windowFit";

function recordingShell() {
  const calls: unknown[][] = [];
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
      return Promise.resolve(null);
    };
  return {
    calls,
    shell: { show: record("show"), setSize: record("setSize"), setPosition: record("setPosition") },
  };
}

describe("fitting the window to the screen", () => {
  it.each([
    [1366, 728, { width: 1216, height: 728 }],
    [1280, 1024, { width: 1280, height: 766 }],
    [1024, 600, { width: 1002, height: 600 }],
    [1300, 778, null],
    [2560, 1440, null],
    [0, 0, null],
    [1366, 0, null],
    [Number.NaN, 728, null],
  ])("an available %d x %d gives %j", (width, height, size) => {
    expect(fittedWindowSize(width, height)).toEqual(size);
  });

  it("keeps the limiting side at the screen's own size, never a pixel short", () => {
    for (let height = 300; height < 778; height++) {
      expect(fittedWindowSize(4000, height)?.height, `height ${height}`).toBe(height);
    }
    for (let width = 600; width < 1300; width++) {
      expect(fittedWindowSize(width, 2000)?.width, `width ${width}`).toBe(width);
    }
  });

  it("shows the window first, then sizes it and moves it to the corner", async () => {
    const { calls, shell } = recordingShell();
    await showAndFitWindow(shell, { availWidth: 1366, availHeight: 728 });
    expect(calls).toEqual([["show"], ["setSize", 1216, 728], ["setPosition", 0, 0]]);
  });

  it("leaves size and position alone when the design fits", async () => {
    const { calls, shell } = recordingShell();
    await showAndFitWindow(shell, { availWidth: 1920, availHeight: 1040 });
    expect(calls).toEqual([["show"]]);
  });
});
