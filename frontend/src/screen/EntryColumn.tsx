import { Dropdown } from "antd";
import { useState } from "react";
import { entryLabelSize, entryMenuItemFont, useLocale } from "../i18n";
import {
  hasWaitingLook,
  isEntryMenuEnabled,
  isMainButtonEnabled,
  mainButtonLabelKey,
} from "../state/layout";
import { useScreen } from "../state/screenStore";
import type { EntryMenuKey } from "./handlers";
import { useHandlers } from "./handlers";
import "./EntryColumn.css";

const MENU_ITEMS: readonly { key: EntryMenuKey; label: string }[] = [
  { key: "1", label: "InstallPath" },
  { key: "2", label: "click2repair" },
  { key: "3", label: "DlSourceClear" },
];

function EntryMenu({ onPick }: { onPick: (key: EntryMenuKey) => void }) {
  const { t, lang } = useLocale();
  const font = entryMenuItemFont(lang);
  return (
    <div className="app-game-entry-menu" role="menu">
      {MENU_ITEMS.map((item) => (
        <div
          key={item.key}
          role="menuitem"
          data-key={item.key}
          className={`app-game-entry-menu-item ${lang}`}
          style={font}
          onClick={() => onPick(item.key)}
        >
          {t(item.label)}
        </div>
      ))}
    </div>
  );
}

export function EntryColumn() {
  const { t, lang } = useLocale();
  const { launcherState, gameRunning } = useScreen();
  const handlers = useHandlers();
  const [menuOpen, setMenuOpen] = useState(false);
  const waiting = hasWaitingLook(launcherState, gameRunning);
  const enabled = isMainButtonEnabled(launcherState);
  const menuEnabled = isEntryMenuEnabled(launcherState, gameRunning);
  const open = menuOpen && menuEnabled;

  const pick = (key: EntryMenuKey) => {
    setMenuOpen(false);
    handlers.onEntryMenu(key);
  };

  return (
    <div className="app-game-entry-col">
      <div className={`app-game-bottom-space${waiting ? " waiting" : ""}`}>
        <button
          type="button"
          className={`app-game-entry-btn ${lang}`}
          disabled={!enabled}
          onClick={enabled ? handlers.onMainButton : undefined}
        >
          <span className="app-game-entry-text" style={{ fontSize: entryLabelSize(lang) }}>
            {t(mainButtonLabelKey(launcherState))}
          </span>
        </button>
        <Dropdown
          trigger={["click"]}
          placement="topRight"
          arrow={false}
          autoFocus={false}
          disabled={!menuEnabled}
          open={open}
          onOpenChange={(next) => setMenuOpen(next)}
          popupRender={() => <EntryMenu onPick={pick} />}
        >
          <button
            type="button"
            className="app-game-entry-menu-btn"
            aria-label="menu"
            disabled={!menuEnabled}
            onMouseDown={(event) => event.preventDefault()}
          />
        </Dropdown>
      </div>
    </div>
  );
}
