import { Button, Progress } from "antd";
import { useLocale } from "../i18n";
import { progressColumnKind, progressTitleKey, showsSpeedLine } from "../state/layout";
import { useScreen } from "../state/screenStore";
import { useHandlers } from "./handlers";
import "./ProgressColumn.css";

export function ProgressColumn() {
  const screen = useScreen();
  const kind = progressColumnKind(screen.launcherState);
  return (
    <div className="app-game-progress-col">
      {kind === "progress" && <ProgressLines />}
      {kind === "dataPath" && <DataPathLines />}
    </div>
  );
}

function ProgressLines() {
  const { t } = useLocale();
  const { launcherState, percent, progressText, speedText, paused } = useScreen();
  return (
    <div className="app-game-update-progress">
      <div className="app-game-update-progress-line">
        <span className="app-game-update-progress-title">
          {`${t(progressTitleKey(launcherState))} ${percent} %`}
        </span>
        <span className="app-game-update-progress-desc">{` (${progressText})`}</span>
      </div>
      <Progress
        className="app-game-update-progress-bar"
        percent={percent}
        showInfo={false}
        status="active"
        strokeColor="#F7BE37"
        railColor="rgb(237 238 241 / 17%)"
        size={["100%", 8]}
      />
      {showsSpeedLine(launcherState) && (
        <div className="app-game-update-speed">
          {paused ? t("paused") : `${t("downloadSpeed")}：${speedText}${t("per_second")}`}
        </div>
      )}
    </div>
  );
}

function DataPathLines() {
  const { t } = useLocale();
  const { dataPath } = useScreen();
  const { runDataDirChange } = useHandlers();
  return (
    <div className="app-game-data-path">
      <div className="app-game-data-path-text">{dataPath}</div>
      <Button type="link" className="app-game-change-path-btn" onClick={runDataDirChange}>
        <img src="/assets/images/app-modify.png" alt="" width={18} height={18} draggable={false} />
        <span>{t("changePathMainPage")}</span>
      </Button>
    </div>
  );
}
