// The browser shell cannot show a native folder chooser; it asks the page,
// which asks the player for a path, starting from the current folder, and
// answers it ("" = cancelled).
import { Input, Modal } from "antd";
import { useEffect, useState } from "react";
import type { Bridge } from "../bridge";
import { useLocale } from "../i18n";

export function FolderPicker({ bridge }: { bridge: Bridge }) {
  const { t } = useLocale();
  const [title, setTitle] = useState<string | null>(null);
  const [path, setPath] = useState("");

  useEffect(
    () =>
      bridge.onFolderPicker((requestTitle, startPath) => {
        setPath(startPath);
        setTitle(requestTitle);
      }),
    [bridge],
  );

  const answer = (value: string) => {
    setTitle(null);
    void bridge.answerFolderPicker(value).catch(() => undefined);
  };

  return (
    <Modal
      open={title !== null}
      title={title}
      centered
      zIndex={2100}
      mask={{ closable: false }}
      okText={t("confirm")}
      cancelText={t("cancel")}
      onOk={() => answer(path.trim())}
      onCancel={() => answer("")}
      rootClassName="app-folder-picker"
      destroyOnHidden
    >
      <Input
        className="app-folder-picker-input"
        value={path}
        autoFocus
        onChange={(event) => setPath(event.target.value)}
        onPressEnter={() => answer(path.trim())}
      />
    </Modal>
  );
}
