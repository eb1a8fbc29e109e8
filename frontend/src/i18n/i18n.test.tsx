import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import {
  changeLanguage,
  currentLanguage,
  entryLabelSize,
  i18n,
  LANGUAGES,
  languageLabel,
  TRANSLATION_SETS,
  translate,
  useLocale,
} from ".";

const IMAGES: Record<string, [string, string]> = {
  zh_CN: ["zh", "zh"],
  zh_TW: ["tw", "tw"],
  en_US: ["en", "en"],
  ja_JP: ["jp", "jp"],
  ko_KR: ["ko", "ko"],
  es_ES: ["en", "es"],
  fr_FR: ["en", "fr"],
  th_TH: ["en", "th"],
  id_ID: ["en", "id"],
  de_DE: ["en", "de"],
};

afterEach(async () => {
  await changeLanguage("zh_CN");
});

describe("translation sets", () => {
  const reference = Object.keys(TRANSLATION_SETS.en_US ?? {}).sort();

  it("has ten sets in the menu's order, each with the same 69 keys", () => {
    expect(LANGUAGES.map((language) => language.code)).toEqual(Object.keys(IMAGES));
    expect(reference).toHaveLength(69);
    for (const { code } of LANGUAGES) {
      const set = TRANSLATION_SETS[code] ?? {};
      expect(Object.keys(set).sort(), code).toEqual(reference);
      for (const [key, text] of Object.entries(set)) expect(text, `${code} ${key}`).not.toBe("");
    }
  });

  it("keeps the placeholder, the game's name and one copyright line in every set", () => {
    const companies = new Set<string>();
    for (const { code } of LANGUAGES) {
      const set = TRANSLATION_SETS[code] ?? {};
      expect(set.confirmTip_Update, code).toContain("{0}");
      expect(set.timeLeft, code).toContain("{0}");
      expect(set.name, code).toBe("Vellmarch");
      expect(set.userAgreement_Link, code).toMatch(/^https:\/\//);
      expect(set.privacyPolicy_Link, code).toMatch(/^https:\/\//);
      companies.add(set.company ?? "");
    }
    expect(companies.size).toBe(1);
  });

  it("names the logo and title art of each language", () => {
    for (const [code, [logo, title]] of Object.entries(IMAGES)) {
      expect(TRANSLATION_SETS[code]?.logo).toBe(`/assets/images/app-logo-${logo}.png`);
      expect(TRANSLATION_SETS[code]?.title).toBe(`/assets/images/app-theme-title-${title}.png`);
    }
  });

  it("gives labels in their own language and English for an unknown code", () => {
    expect(languageLabel("ko_KR")).toBe("한국어");
    expect(languageLabel("pt_BR")).toBe("English");
  });
});

describe("lookup", () => {
  it("starts in Simplified Chinese", () => {
    expect(currentLanguage()).toBe("zh_CN");
    expect(translate("StartGame")).toBe("开始游戏");
  });

  it("gives the key itself for a key the set lacks, with no other language standing in", async () => {
    expect(translate("Tip_Error42")).toBe("Tip_Error42");
    expect(translate("a.b:c")).toBe("a.b:c");
    await changeLanguage("pt_BR");
    expect(translate("StartGame")).toBe("StartGame");
  });

  it("uses texts as they stand: no escaping, no placeholder syntax of its own", () => {
    i18n.addResource("en_US", "translation", "probe", "<b>{{x}}</b> & {0}");
    void changeLanguage("en_US");
    expect(translate("probe")).toBe("<b>{{x}}</b> & {0}");
    i18n.removeResourceBundle("en_US", "probe");
  });
});

function Probe() {
  const { t, lang } = useLocale();
  return (
    <div data-testid="probe" data-size={entryLabelSize(lang)}>
      <span>{t("StartGame")}</span>
      <img alt="logo" src={t("logo")} />
      <img alt="title" src={t("title")} />
    </div>
  );
}

describe("language switch", () => {
  it("switches every text and both images at once, without remounting", async () => {
    render(<Probe />);
    const probe = screen.getByTestId("probe");
    expect(screen.getByText("开始游戏")).toBeTruthy();
    expect(screen.getByAltText("logo").getAttribute("src")).toBe("/assets/images/app-logo-zh.png");

    await act(() => changeLanguage("en_US"));
    expect(screen.getByTestId("probe")).toBe(probe);
    expect(screen.getByText("Launch")).toBeTruthy();
    expect(probe.dataset.size).toBe("20");
    expect(screen.getByAltText("title").getAttribute("src")).toBe(
      "/assets/images/app-theme-title-en.png",
    );

    await act(() => changeLanguage("de_DE"));
    expect(screen.getByText("Spielen")).toBeTruthy();
    expect(screen.getByAltText("logo").getAttribute("src")).toBe("/assets/images/app-logo-en.png");
    expect(screen.getByAltText("title").getAttribute("src")).toBe(
      "/assets/images/app-theme-title-de.png",
    );
  });
});

describe("document language", () => {
  it("follows the current language", async () => {
    await changeLanguage("ja_JP");
    expect(document.documentElement.lang).toBe("ja-JP");
  });
});
