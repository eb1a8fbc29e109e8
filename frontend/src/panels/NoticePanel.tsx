// Banners above three tabs of notices, from the online information of the
// current language (else its "default" entry). Invisible, though keeping its
// space, until such an entry arrives.
import type { DynamicInformations, DynamicInformationsByLanguage } from "../bridge/contract";
import { useLocale } from "../i18n";
import { BannerCarousel } from "./BannerCarousel";
import { NoticeTabs } from "./NoticeTabs";
import "./NoticePanel.css";

export interface NoticePanelProps {
  informations: DynamicInformationsByLanguage | null;
}

/** The entry for the current language, else "default", else none. */
export function currentInformation(
  informations: DynamicInformationsByLanguage | null,
  lang: string,
): DynamicInformations | null {
  if (!informations || typeof informations !== "object") return null;
  const own = Object.hasOwn(informations, lang) ? informations[lang] : undefined;
  const fallback = Object.hasOwn(informations, "default") ? informations["default"] : undefined;
  const entry = own ?? fallback;
  return entry && typeof entry === "object" ? entry : null;
}

export function NoticePanel({ informations }: NoticePanelProps) {
  const { lang } = useLocale();
  const entry = currentInformation(informations, lang);
  return (
    <div
      className="app-game-notice-panel"
      style={{ visibility: entry ? "visible" : "hidden" }}
      aria-hidden={!entry}
    >
      <div className="app-game-contents-area">
        <BannerCarousel banners={entry?.banner ?? []} />
      </div>
      <div className="app-game-notifications">{entry && <NoticeTabs entry={entry} />}</div>
    </div>
  );
}
