import { describe, expect, it } from "vitest";
import { TRANSLATION_SETS } from "../i18n";
import { formatSize, formatSpeed } from "./formatSize";

const en = (key: string) => TRANSLATION_SETS.en_US?.[key] ?? key;
const zh = (key: string) => TRANSLATION_SETS.zh_CN?.[key] ?? key;

describe("formatSize", () => {
  it.each([
    [0, "Less than 1KB"],
    [1023, "Less than 1KB"],
    [1024, "1.00KB"],
    [1536, "1.50KB"],
    [1048575, "1024.00KB"],
    [1048576, "1.00MB"],
    [1073741824, "1024.00MB"],
    // Up to ten GiB the unit stays MB.
    [10737418239, "10240.00MB"],
    [10737418240, "10.00GB"],
    [16106127360, "15.00GB"],
  ])("%d bytes reads %s", (bytes, text) => {
    expect(formatSize(bytes, en)).toBe(text);
  });

  it("takes its units from the current language", () => {
    expect(formatSize(1048576, zh)).toBe("1.00兆");
    expect(formatSize(10737418240, zh)).toBe("10.00千兆");
    expect(formatSize(10, zh)).toBe("小于1千字节");
  });

  it("writes speeds with the per-second unit", () => {
    expect(formatSpeed(1.5 * 1048576, en)).toBe("1.50MB/s");
    expect(formatSpeed(500, en)).toBe("Less than 1KB/s");
  });
});
