import { showsPauseButton } from "../state/layout";
import { useScreen } from "../state/screenStore";
import { useHandlers } from "./handlers";

export function PauseColumn() {
  const { launcherState, paused } = useScreen();
  const { onPause } = useHandlers();
  return (
    <div className="app-game-pause-col">
      {showsPauseButton(launcherState) && (
        <button type="button" className="app-game-pause-btn" onClick={onPause} aria-label="pause">
          <img
            className="app-game-pause-img"
            src={
              paused
                ? "/assets/images/app-update-resume.png"
                : "/assets/images/app-update-pause.png"
            }
            alt=""
            draggable={false}
          />
        </button>
      )}
    </div>
  );
}
