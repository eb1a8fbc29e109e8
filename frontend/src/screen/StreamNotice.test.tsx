import { act, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keepStreamOpen } from "../bridge/eventStream";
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
  const { status } = keepStreamOpen(host, "/_bridge/events?token=t", () => undefined);
  renderScreen({}, {}, [], status);
  return () => FakeEventSource.last!;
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
