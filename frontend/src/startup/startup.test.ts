import { afterEach, describe, expect, it } from "vitest";
import type { Bridge } from "../bridge";
import { changeLanguage, currentLanguage } from "../i18n";
import { createScreenStore } from "../state/screenStore";
import { loadPreferenceAndConfig } from "./startup";

afterEach(async () => {
  await changeLanguage("zh_CN");
});

function answeringBridge(answers: Record<string, unknown>) {
  let release: () => void = () => undefined;
  const gate = new Promise<void>((resolve) => (release = resolve));
  const bridge = {
    kind: "browser",
    call: async (method: string) => {
      await gate;
      return answers[method];
    },
  } as unknown as Bridge;
  return { bridge, release };
}

describe("start-up", () => {
  it("stays in Simplified Chinese until the preference answers, then follows it", async () => {
    const store = createScreenStore();
    const { bridge, release } = answeringBridge({
      GetPreference: {
        dataPath: "D:\\Vellmarch",
        lang: "ko_KR",
        enableSpeedLimit: false,
        maxDownloadSpeed: 0,
      },
      GetConfig: { appVersion: "2.0.1", sdk: "orvane", isMainland: false },
    });
    loadPreferenceAndConfig(bridge, store);
    await Promise.resolve();
    expect(currentLanguage()).toBe("zh_CN");
    expect(store.getState().isMainland).toBe(true);

    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(currentLanguage()).toBe("ko_KR");
    expect(store.getState()).toMatchObject({
      dataPath: "D:\\Vellmarch",
      appVersion: "2.0.1",
      sdk: "orvane",
      isMainland: false,
    });
  });
});
