import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { DynamicInformationsByLanguage } from "../bridge/contract";
import { changeLanguage } from "../i18n";
import { LauncherState } from "../state/launcherState";
import { launcherHarness } from "../test/launcherHarness";
import { encodeUriText } from "./telemetry";

beforeAll(() => changeLanguage("en_US"));
afterAll(() => changeLanguage("zh_CN"));

function subscribed(state: LauncherState = LauncherState.Updating) {
  const h = launcherHarness({ launcherState: state });
  h.launcher.subscribeEvents();
  return h;
}

const fields = (h: ReturnType<typeof subscribed>) => {
  const { percent, progressText, speedText } = h.screen();
  return { percent, progressText, speedText };
};

describe("progress events", () => {
  it.each(["app-update-progress", "game-update-progress"] as const)(
    "%s gives sizes, a floored percent and the speed",
    (event) => {
      const h = subscribed();
      h.bridge.emit(event, { total: 3 * 1048576, downloaded: 1048576, speed: 1572864 });
      expect(fields(h)).toEqual({
        percent: 33,
        progressText: "1.00MB / 3.00MB",
        speedText: "1.50MB",
      });
    },
  );

  it("the check counts files and has no speed", () => {
    const h = subscribed(LauncherState.Checking);
    h.bridge.emit("game-check-progress", { total: 1200, verified: 599 });
    expect(fields(h)).toEqual({ percent: 49, progressText: "599 / 1200", speedText: "" });
  });

  it.each([
    [{ total: 0, downloaded: 0, speed: 0 }, 0, "Less than 1KB / Less than 1KB"],
    [{ total: 100, downloaded: 250, speed: 0 }, 100, "Less than 1KB / Less than 1KB"],
    [{ total: -5, downloaded: Number.NaN, speed: -1 }, 0, "Less than 1KB / Less than 1KB"],
  ])("an odd payload %j shows %d %%", (payload, percent, progressText) => {
    const h = subscribed();
    h.bridge.emit("game-update-progress", payload);
    expect(fields(h)).toMatchObject({ percent, progressText });
  });

  it("overwrites the fields in any state and ignores payloads that are no record", () => {
    const h = subscribed(LauncherState.Done);
    h.bridge.emit("game-check-progress", { total: 4, verified: 1 });
    expect(fields(h).percent).toBe(25);
    h.bridge.emit("game-check-progress", null as never);
    h.bridge.emit("game-update-progress", "junk" as never);
    expect(fields(h)).toEqual({ percent: 25, progressText: "1 / 4", speedText: "" });
  });
});

describe("a download's watch", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const MB = 1048576;
  // Feeds events at the given page times (ms) and answers what the screen then holds.
  function feed(events: [number, number, number][], total = 100 * MB) {
    vi.useFakeTimers();
    const h = subscribed();
    return events.map(([at, downloaded, speed]) => {
      vi.setSystemTime(at);
      h.bridge.emit("game-update-progress", { total, downloaded, speed });
      const { waitingServer, remainingSeconds } = h.screen();
      return [waitingServer, remainingSeconds];
    });
  }

  it("gives the time left from the bytes of the last seconds", () => {
    // An event a second: 2 MB/s for five seconds, then 4 MB/s.
    const events: [number, number, number][] = [[0, 0, 0]];
    for (let second = 1; second <= 10; second++) {
      const downloaded = second <= 5 ? 2 * second * MB : 10 * MB + 4 * (second - 5) * MB;
      events.push([second * 1000, downloaded, (second <= 5 ? 2 : 4) * MB]);
    }
    const readings = feed(events);
    expect(readings[0]).toEqual([true, null]);
    // 90 MB left at 2 MB/s.
    expect(readings[5]).toEqual([false, 45]);
    // The window has forgotten the slow start: 70 MB left at 4 MB/s.
    expect(readings[10]).toEqual([false, 18]);
  });

  it("is waiting for the server while the speed is 0 and nothing arrives, then starts afresh", () => {
    expect(
      feed([
        [0, 10 * MB, 1 * MB],
        [2000, 12 * MB, 1 * MB],
        [3000, 12 * MB, 0],
        [4000, 12 * MB, 0],
        [4100, 13 * MB, 0],
        [5200, 14 * MB, 1 * MB],
      ]),
    ).toEqual([
      [false, null],
      [false, 88],
      [true, null],
      [true, null],
      // Bytes again: no longer waiting, and no rate from before the stall.
      [false, null],
      [false, 52],
    ]);
  });

  it("drops the history across a silence such as a pause", () => {
    const readings = feed([
      [0, 0, 1 * MB],
      [1500, 3 * MB, 2 * MB],
      [60000, 4 * MB, 1 * MB],
      [61500, 7 * MB, 2 * MB],
    ]);
    expect(readings.map(([, seconds]) => seconds)).toEqual([null, 49, null, 47]);
  });

  it("a new step starts with no speed, no time left and no waiting", () => {
    const h = subscribed();
    h.bridge.emit("game-update-progress", { total: 10, downloaded: 5, speed: 0 });
    expect(h.screen().waitingServer).toBe(true);
    h.store.dispatch({ type: "resetProgress" });
    expect(h.screen()).toMatchObject({
      speedText: "",
      waitingServer: false,
      remainingSeconds: null,
    });
  });
});

describe("information event", () => {
  it("a new payload replaces the previous one as a whole; a non-record is ignored", () => {
    const h = subscribed();
    const first: DynamicInformationsByLanguage = {
      default: { banner: [], announcement: null, activities: [], news: [] },
      en_US: {
        banner: [{ img: "a.png", link: "https://a" }],
        announcement: [],
        activities: [],
        news: [],
      },
    };
    const second: DynamicInformationsByLanguage = {
      ko_KR: { banner: [], announcement: [], activities: [], news: [] },
    };
    h.bridge.emit("app-dynamic-information", first);
    expect(h.screen().informations).toEqual(first);
    h.bridge.emit("app-dynamic-information", second);
    expect(h.screen().informations).toEqual(second);
    h.bridge.emit("app-dynamic-information", [] as never);
    h.bridge.emit("app-dynamic-information", null as never);
    expect(h.screen().informations).toEqual(second);
    h.bridge.emit("app-dynamic-information", {});
    expect(h.screen().informations).toEqual({});
  });
});

describe("URI escaping of the failure text", () => {
  it.each([
    ["a b", "a%20b"],
    ["-_.!~*'();/?:@&=+$,#", "-_.!~*'();/?:@&=+$,#"],
    ['100% [x] <y> "z" {}|^`\\', "100%25%20%5Bx%5D%20%3Cy%3E%20%22z%22%20%7B%7D%7C%5E%60%5C"],
    ["下载失败", "%E4%B8%8B%E8%BD%BD%E5%A4%B1%E8%B4%A5"],
    ["\uD83C\uDFAE", "%F0%9F%8E%AE"],
    ["bad\uD800half", "bad%EF%BF%BDhalf"],
  ])("%j becomes %s", (text, encoded) => {
    expect(encodeUriText(text)).toBe(encoded);
  });
});
