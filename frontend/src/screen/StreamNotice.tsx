// A small line at the top of the screen while the launcher's events cannot
// reach the page (the browser shell's stream was lost or refused and the
// bridge is asking again). The very first connect says nothing.
import { SyncOutlined } from "@ant-design/icons";
import { useSyncExternalStore } from "react";
import { useBridge } from "../bridge/BridgeProvider";
import { useLocale } from "../i18n";
import "./StreamNotice.css";

export function StreamNotice() {
  const { t } = useLocale();
  const { stream } = useBridge();
  const state = useSyncExternalStore(stream.subscribe, stream.state);
  if (state !== "retrying") return null;
  return (
    <div className="app-stream-notice" role="status">
      <SyncOutlined className="app-stream-notice-icon" spin />
      <span className="app-stream-notice-text">{t("reconnecting")}</span>
    </div>
  );
}
