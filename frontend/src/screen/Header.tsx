import { CloseOutlined, MinusOutlined, SettingOutlined } from "@ant-design/icons";
import type { CSSProperties } from "react";
import { useLocale } from "../i18n";
import { isCloseDisabled } from "../state/layout";
import { useScreen } from "../state/screenStore";
import { useHandlers } from "./handlers";
import "./Header.css";

// The desktop shell moves the window from presses on elements with this marker.
const dragRegion = { "--launcher-draggable": "drag" } as CSSProperties;

export function Header() {
  const { t } = useLocale();
  const { sdk, drawerOpen, launcherState } = useScreen();
  const handlers = useHandlers();
  const closeDisabled = isCloseDisabled(launcherState);
  return (
    <div className="app-header">
      <div className="app-move-region app-header-title" style={dragRegion}>
        {/* Until GetConfig answers there is no sdk to name an icon by. */}
        {sdk !== "--" && sdk !== "" && (
          <img
            className="app-logo"
            src={`/assets/images/app-icon-${encodeURIComponent(sdk)}.png`}
            alt=""
            draggable={false}
          />
        )}
        <span className="app-header-name">{t("name")}</span>
      </div>
      <div className="app-move-region app-header-space" style={dragRegion} />
      <div className="app-window-commands">
        <button
          type="button"
          className={`app-window-btn app-window-btn-settings${drawerOpen ? " app-window-btn-toggled" : ""}`}
          aria-label="settings"
          onClick={handlers.onSettings}
        >
          <SettingOutlined />
        </button>
        <button
          type="button"
          className="app-window-btn app-window-btn-minimise"
          aria-label="minimise"
          onClick={handlers.onMinimise}
        >
          <MinusOutlined />
        </button>
        <button
          type="button"
          className="app-window-btn app-window-btn-close"
          aria-label="close"
          disabled={closeDisabled}
          onClick={closeDisabled ? undefined : handlers.onClose}
        >
          <CloseOutlined />
        </button>
      </div>
    </div>
  );
}
