// The launcher's change log: one tab per version, newest first as received.
// Built anew on every opening; fetched again whenever the language changes.
import { CloseOutlined } from "@ant-design/icons";
import { Modal, Tabs } from "antd";
import { useEffect, useState } from "react";
import type { ChangeLogDisplayInfo } from "../bridge/contract";
import { useBridge } from "../bridge/BridgeProvider";
import { useLocale } from "../i18n";
import "./UpdateLogDialog.css";

/** Keeps the entries that are records; a missing or broken answer is no entries. */
export function changeLogEntries(answer: unknown): ChangeLogDisplayInfo[] {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((entry): entry is Record<string, unknown> => !!entry && typeof entry === "object")
    .map((entry) => ({
      ver: typeof entry.ver === "string" ? entry.ver : "",
      date: typeof entry.date === "string" ? entry.date : "",
      content: typeof entry.content === "string" ? entry.content : "",
    }));
}

/** Tab keys "v-<ver>"; a repeated version gets a suffix so every tab stays reachable. */
export function changeLogTabKeys(entries: readonly ChangeLogDisplayInfo[]): string[] {
  const seen = new Map<string, number>();
  return entries.map((entry) => {
    const key = `v-${entry.ver}`;
    const count = seen.get(key) ?? 0;
    seen.set(key, count + 1);
    return count === 0 ? key : `${key}#${count}`;
  });
}

function ChangeLogPage({ entry }: { entry: ChangeLogDisplayInfo }) {
  const { t } = useLocale();
  return (
    <div className="app-updatelog-page">
      <div className="app-updatelog-group-header">{t("AppupdateTime")}</div>
      <div className="app-updatelog-text app-updatelog-date">{entry.date}</div>
      <div className="app-updatelog-group-header">{t("AppupdateContent")}</div>
      <div className="app-updatelog-text app-updatelog-content">{entry.content}</div>
    </div>
  );
}

export function UpdateLogDialog({ onClose }: { onClose: () => void }) {
  const { t, lang } = useLocale();
  const bridge = useBridge();
  const [entries, setEntries] = useState<ChangeLogDisplayInfo[]>([]);
  const [active, setActive] = useState<string | undefined>(undefined);

  useEffect(() => {
    // Only the answer for the language now current may land.
    let live = true;
    bridge
      .call("GetChangeLogs")
      .then((answer) => {
        if (live) setEntries(changeLogEntries(answer));
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [bridge, lang]);

  const keys = changeLogTabKeys(entries);
  const open = active !== undefined && keys.includes(active) ? active : keys[0];

  return (
    <Modal
      open
      centered
      width={582}
      closable={false}
      mask={{ closable: false }}
      // Escape closes it, as it closes the drawer below.
      keyboard
      onCancel={onClose}
      footer={null}
      rootClassName="app-updatelog-dialog"
      classNames={{ container: "app-updatelog-container", body: "app-updatelog-body" }}
    >
      <div className="app-tipbox-area">
        <div className="app-dialog-message">
          <div className="app-updatelog">
            <div className="app-updatelog-titlebar">
              <div className="app-updatelog-title">{t("AppupdateLog")}</div>
              <div className="app-updatelog-close-col">
                <button
                  type="button"
                  className="app-updatelog-close"
                  aria-label="close"
                  onClick={onClose}
                >
                  <CloseOutlined />
                </button>
              </div>
            </div>
            <div className="app-updatelog-area">
              {entries.length > 0 && (
                <Tabs
                  tabPlacement="start"
                  activeKey={open}
                  onChange={setActive}
                  animated={false}
                  items={entries.map((entry, index) => ({
                    key: keys[index] ?? `v-${entry.ver}`,
                    label: <span className="app-updatelog-tab">{entry.ver}</span>,
                    children: <ChangeLogPage entry={entry} />,
                  }))}
                />
              )}
            </div>
          </div>
        </div>
      </div>
    </Modal>
  );
}
