// The language switch: the current language's label with a down-arrow; the
// menu of the ten languages opens on hover.
import { DownOutlined } from "@ant-design/icons";
import { Dropdown } from "antd";
import { useState } from "react";
import { LANGUAGES, languageLabel, useLocale } from "../i18n";

export function LanguageMenu({ onPick }: { onPick(code: string): void }) {
  const { lang } = useLocale();
  const [open, setOpen] = useState(false);
  const pick = (code: string) => {
    setOpen(false);
    onPick(code);
  };
  return (
    <Dropdown
      trigger={["hover"]}
      open={open}
      onOpenChange={setOpen}
      popupRender={() => (
        <div className="app-language-menu" role="menu">
          {LANGUAGES.map(({ code, label }) => (
            <div
              key={code}
              role="menuitem"
              data-code={code}
              className={`app-language-menu-item${code === lang ? " current" : ""}`}
              onClick={() => pick(code)}
            >
              {label}
            </div>
          ))}
        </div>
      )}
    >
      <a
        href="#"
        className="app-language-switch"
        draggable={false}
        onClick={(event) => event.preventDefault()}
      >
        {languageLabel(lang)} <DownOutlined className="app-language-arrow" />
      </a>
    </Dropdown>
  );
}
