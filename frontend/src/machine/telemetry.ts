// Usage events the page reports. Posting never waits and never fails the
// step that posts it.
import type { LauncherBridge } from "./context";

export const TELEMETRY = {
  connect: { id: "launcher.connect", desc: "open launcher" },
  downloadBegin: { id: "launcher.download_begin", desc: "download start" },
  downloadFail: { id: "launcher.download_fail", desc: "download fail" },
  downloadComplete: { id: "launcher.download_complete", desc: "download over" },
  startGameButton: { id: "launcher.startgame_button", desc: "press start game" },
  returnLauncher: { id: "launcher.return_launcher", desc: "after start game" },
} as const;

export type TelemetryEvent = keyof typeof TELEMETRY;

export function postTelemetry(
  bridge: Pick<LauncherBridge, "call">,
  event: TelemetryEvent,
  extras: string[] = [],
): void {
  const { id, desc } = TELEMETRY[event];
  bridge.call("PostHeronEvent", id, desc, "0", extras).catch(() => undefined);
}

// A lone surrogate cannot be written as UTF-8; it would make encodeURI throw.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
// Written by its number: it only ever travels escaped, the fonts need no glyph for it.
const REPLACEMENT = String.fromCodePoint(0xfffd);

/** URI escaping: reserved and unreserved characters stay, the rest become %XX of UTF-8. */
export function encodeUriText(text: string): string {
  return encodeURI(text.replace(LONE_SURROGATE, REPLACEMENT));
}

/** The extra field of a failed download: the shown failure text, escaped. */
export function failCodeField(shownText: string): string {
  return "fail_code=" + encodeUriText(shownText);
}
