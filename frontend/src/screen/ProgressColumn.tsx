import { Button, Progress } from "antd";
import { useLocale } from "../i18n";
import { formatDuration } from "../machine/transferWatch";
import {
  progressColumnKind,
  progressTitleKey,
  remainingTimeShown,
  showsSpeedLine,
  speedLineKind,
} from "../state/layout";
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
  const screen = useScreen();
  const { launcherState, percent, progressText } = screen;
  return (
    <div className="app-game-update-progress">
      <div className="app-game-update-progress-line">
        <span className="app-game-update-progress-title">
          {`${t(progressTitleKey(launcherState))} ${percent} %`}
        </span>
        {progressText !== "" && (
          <span className="app-game-update-progress-desc">{` (${progressText})`}</span>
        )}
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
      {showsSpeedLine(launcherState) && <SpeedLine />}
    </div>
  );
}

function SpeedLine() {
  const { t } = useLocale();
  const screen = useScreen();
  const kind = speedLineKind(screen);
  return (
    <div className="app-game-update-speed">
      {kind === "paused" && t("paused")}
      {kind === "waiting" && t("waitingServer")}
      {kind === "speed" && `${t("downloadSpeed")}：${screen.speedText}${t("per_second")}`}
      {remainingTimeShown(screen) && (
        <span className="app-game-update-remaining">
          {t("timeLeft").replace("{0}", formatDuration(screen.remainingSeconds ?? 0))}
        </span>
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
