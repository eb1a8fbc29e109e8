// The ten language codes, in the order of the settings drawer's menu, with
// each menu label written in its own language. Every per-language choice of
// the page keys off these codes.
export const LANGUAGES = [
  { code: "zh_CN", label: "简体中文" },
  { code: "zh_TW", label: "繁體中文" },
  { code: "en_US", label: "English" },
  { code: "ja_JP", label: "日本語" },
  { code: "ko_KR", label: "한국어" },
  { code: "es_ES", label: "español" },
  { code: "fr_FR", label: "Français" },
  { code: "th_TH", label: "ไทย" },
  { code: "id_ID", label: "Bahasa Indonesia" },
  { code: "de_DE", label: "Deutsch" },
] as const;

export type LangCode = (typeof LANGUAGES)[number]["code"];

export const INITIAL_LANGUAGE: LangCode = "zh_CN";

export function isLangCode(code: string): code is LangCode {
  return LANGUAGES.some((language) => language.code === code);
}

/** Menu label of a code; "English" for a code outside the ten. */
export function languageLabel(code: string): string {
  return LANGUAGES.find((language) => language.code === code)?.label ?? "English";
}

/** Pixel size of the main button's label. */
export function entryLabelSize(code: string): number {
  if (code === "en_US" || code === "es_ES" || code === "fr_FR") return 20;
  if (code === "id_ID" || code === "de_DE") return 18;
  return 28;
}

/** Look of the main button's menu items. */
export function entryMenuItemFont(code: string): { fontSize: number; fontFamily?: string } {
  if (code === "zh_CN" || code === "zh_TW") return { fontSize: 16, fontFamily: "default-normal" };
  return { fontSize: 12 };
}

export function showsKoreanRatingMark(code: string): boolean {
  return code === "ko_KR";
}

/** Pixel size of the Notices tab label. */
export function noticeTabLabelSize(code: string): number {
  return code === "de_DE" ? 17 : 18;
}

/** Font size of the settings drawer's labels. */
export function settingLabelSize(code: string): string {
  if (code === "ja_JP" || code === "de_DE" || code === "th_TH") return "0.9em";
  if (code === "es_ES" || code === "id_ID" || code === "fr_FR") return "0.8em";
  return "1em";
}

/** Which channel list an overseas language shows. */
export function channelListLanguage(code: string): string {
  if (
    code === "en_US" ||
    code === "zh_CN" ||
    code === "zh_TW" ||
    code === "ja_JP" ||
    code === "ko_KR"
  ) {
    return code;
  }
  return "en_US";
}
