import { act, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keepStreamOpen } from "../bridge/eventStream";
import { changeLanguage } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { FakeEventSource } from "../test/fakeEventSource";
import { renderScreen } from "../test/renderScreen";

const notice = () => document.querySelector(".app-stream-notice");

beforeEach(() => {
  vi.useFakeTimers();
  FakeEventSource.made = [];
});
afterEach(() => {
  vi.useRealTimers();
});

function renderWithStream() {
  const host = {
    EventSource: FakeEventSource as unknown as typeof EventSource,
    setTimeout: (run: () => void, ms: number) => setTimeout(run, ms),
  };
  const kept = keepStreamOpen(host, "/_bridge/events?token=t", () => undefined);
  renderScreen({ launcherState: LauncherState.Done }, {}, [], kept.status);
  return Object.assign(() => FakeEventSource.last!, { end: kept.end });
}

describe("stream notice", () => {
  it("shows from the first refused stream until one opens, never during the first connect", () => {
    const source = renderWithStream();
    expect(notice()).toBeNull();
    act(() => source().refuse());
    expect(screen.getByRole("status").textContent).toBe("启动器重新连接中...");
    act(() => vi.advanceTimersToNextTimer());
    // Asking again, still without a stream.
    expect(notice()).not.toBeNull();
    act(() => source().open());
    expect(notice()).toBeNull();
    act(() => source().drop());
    expect(notice()).not.toBeNull();
    act(() => source().open());
    expect(notice()).toBeNull();
  });
});

describe("an ended launcher", () => {
  it("says so in the player's language and disables every button", async () => {
    await changeLanguage("en_US");
    try {
      const source = renderWithStream();
      act(() => source().open());
      const buttons = () => [...document.querySelectorAll("button")];
      expect(buttons().some((button) => !button.matches(":disabled"))).toBe(true);
      act(() => source.end());
      expect(screen.getByRole("alert").textContent).toBe(
        "The launcher has closed. Please start it again",
      );
      expect(buttons().filter((button) => !button.matches(":disabled"))).toEqual([]);
      expect(notice()).toBeNull();
    } finally {
      await changeLanguage("zh_CN");
    }
  });
});
