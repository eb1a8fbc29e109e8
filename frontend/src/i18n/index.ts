// Translation lookup by key with a switchable language. The sets live in
// locales/<code>.json so tooling (font subsetting) can read them too.
import i18next from "i18next";
import { initReactI18next, useTranslation } from "react-i18next";
import { useCallback } from "react";
import { INITIAL_LANGUAGE, LANGUAGES } from "./languages";
import de_DE from "./locales/de_DE.json";
import en_US from "./locales/en_US.json";
import es_ES from "./locales/es_ES.json";
import fr_FR from "./locales/fr_FR.json";
import id_ID from "./locales/id_ID.json";
import ja_JP from "./locales/ja_JP.json";
import ko_KR from "./locales/ko_KR.json";
import th_TH from "./locales/th_TH.json";
import zh_CN from "./locales/zh_CN.json";
import zh_TW from "./locales/zh_TW.json";

export * from "./languages";

export type TranslationSet = Record<string, string>;

export const TRANSLATION_SETS: Record<string, TranslationSet> = {
  zh_CN,
  zh_TW,
  en_US,
  ja_JP,
  ko_KR,
  es_ES,
  fr_FR,
  th_TH,
  id_ID,
  de_DE,
};

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: Object.fromEntries(
    LANGUAGES.map(({ code }) => [code, { translation: TRANSLATION_SETS[code] ?? {} }]),
  ),
  lng: INITIAL_LANGUAGE,
  // A missing key shows the key itself: no other language stands in.
  fallbackLng: false,
  load: "currentOnly",
  // Keys are plain identifiers; dots and colons carry no meaning.
  keySeparator: false,
  nsSeparator: false,
  returnNull: false,
  returnEmptyString: true,
  initAsync: false,
  interpolation: { escapeValue: false },
  react: { useSuspense: false },
});

// The document's language picks the right CJK glyph forms (zh-TW, ja-JP).
i18n.on("languageChanged", (code: string) => {
  if (typeof document !== "undefined") document.documentElement.lang = code.replace("_", "-");
});

/** The text of key in the current language, used as it stands. */
export function translate(key: string): string {
  // Texts carry no placeholder syntax of the lookup's own; "{0}" is filled by callers.
  return String(i18n.t(key, { skipInterpolation: true } as never));
}

export function currentLanguage(): string {
  return i18n.language;
}

/** Makes code's set current; every view re-renders with the new texts. */
export async function changeLanguage(code: string): Promise<void> {
  await i18n.changeLanguage(code);
}

/** Lookup and current language for views; re-renders on a language change. */
export function useLocale(): { t: (key: string) => string; lang: string } {
  const { i18n: instance } = useTranslation(undefined, { i18n });
  const lang = instance.language;
  // lang is a dependency so a switch hands views a new function.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const t = useCallback((key: string) => translate(key), [lang]);
  return { t, lang };
}
