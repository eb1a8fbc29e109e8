import { describe, expect, it } from "vitest";
import { dateColumnSpan, noticeDateText } from "./noticeDate";

const now = new Date(2026, 11, 21, 10, 0, 0);

describe("noticeDateText", () => {
  it.each([
    ["2026-08-04", "08-04", 3],
    ["2026-8-4", "08-04", 3],
    ["2026-01-02 10:30:00", "01-02", 3],
    ["2026-03-05T00:00:00Z", "03-05", 3],
    ["2025-12-31", "2025-12-31", 6],
    ["2027-01-01", "2027-01-01", 6],
    // Not a date at the start: shown as given, in the wide column.
    ["2026-02-30", "2026-02-30", 6],
    ["2026-13-01", "2026-13-01", 6],
    ["soon", "soon", 6],
    ["", "", 6],
  ])("%s reads %s in %i parts", (time, text, span) => {
    const shown = noticeDateText(time, now);
    expect(shown).toBe(text);
    expect(dateColumnSpan(shown)).toBe(span);
  });

  it("follows the local clock's year", () => {
    expect(noticeDateText("2025-06-01", new Date(2025, 0, 1))).toBe("06-01");
  });
});
