import { LoadingOutlined } from "@ant-design/icons";
import { useScreen } from "../state/screenStore";
import "./WaitingMask.css";

export function WaitingMask() {
  const { waiting, waitingText } = useScreen();
  if (!waiting) return null;
  return (
    <div className="app-waiting-mask">
      <div className="app-waiting-panel">
        <div className="app-waiting-text">{waitingText}</div>
        <LoadingOutlined className="app-waiting-spin" spin />
      </div>
    </div>
  );
}
