// Regions whose content arrives with the notices and settings work. They
// already take their props and their place so the layout around them holds.
import type { DynamicInformationsByLanguage } from "../bridge/contract";
import { useLocale } from "../i18n";
import "./Slots.css";

export interface ChannelBarProps {
  isMainland: boolean;
  sdkName: string;
}

export function ChannelBar({ sdkName }: ChannelBarProps) {
  if (sdkName === "quillet") return null;
  return <div className="app-channel-bar" />;
}

export interface NoticePanelProps {
  informations: DynamicInformationsByLanguage | null;
}

/** The entry for the current language, else "default", else none. */
export function currentInformation(
  informations: DynamicInformationsByLanguage | null,
  lang: string,
) {
  if (!informations) return null;
  return informations[lang] ?? informations["default"] ?? null;
}

export function NoticePanel({ informations }: NoticePanelProps) {
  const { lang } = useLocale();
  const entry = currentInformation(informations, lang);
  // Invisible until an entry arrives, but always keeps its space.
  return (
    <div className="app-game-notice-panel" style={{ visibility: entry ? "visible" : "hidden" }}>
      <div className="app-game-contents-area">
        <div className="app-game-banner" />
      </div>
      <div className="app-game-notifications" />
    </div>
  );
}

export interface SettingsDrawerProps {
  visible: boolean;
  appVersion: string;
  version: string;
  isMainland: boolean;
  disableImportantOperation: boolean;
  onCheckAppUpdate: () => void;
  onChangeDataDir: () => void;
  onClearData: () => void;
  onClose: () => void;
}

export function SettingsDrawer({ visible, onClose }: SettingsDrawerProps) {
  return (
    <div className="app-drawer-container" style={{ display: visible ? "block" : "none" }}>
      <div className="app-drawer-mask" onClick={onClose} />
      <div className="app-drawer-panel" />
    </div>
  );
}
