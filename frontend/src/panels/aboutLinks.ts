// The About section's addresses and copyright line. The mainland edition has
// fixed ones; overseas editions take them from the language's texts.
import { translate } from "../i18n";

export const MAINLAND_ABOUT = {
  userAgreement: "https://www.vellmarch.example/cn/user-agreement",
  privacyPolicy: "https://www.vellmarch.example/cn/privacy-policy",
  copyright: "Copyright © Orvane Games China. All Rights Reserved.",
} as const;

export interface AboutTexts {
  userAgreement: string;
  privacyPolicy: string;
  copyright: string;
}

export function aboutTexts(
  isMainland: boolean,
  t: (key: string) => string = translate,
): AboutTexts {
  if (isMainland) return MAINLAND_ABOUT;
  return {
    userAgreement: t("userAgreement_Link"),
    privacyPolicy: t("privacyPolicy_Link"),
    copyright: t("company"),
  };
}
