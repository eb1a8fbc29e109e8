// What each region shows, derived from the screen state alone.
import { LauncherState } from "./launcherState";
import type { ScreenState } from "./screenStore";

const { None, UpdatingApp, Checking, FirstFetch, Ready, Updating, Done } = LauncherState;

export function mainButtonLabelKey(state: LauncherState): string {
  switch (state) {
    case FirstFetch:
      return "fetchGame";
    case Ready:
      return "fetchUpdate";
    case Updating:
      return "UpdateGame";
    case Done:
      return "StartGame";
    case None:
    case UpdatingApp:
    case Checking:
      return "CheckUpdate";
  }
}

/** FirstFetch, Ready and Done: the states where the player may act. */
export function isActionState(state: LauncherState): boolean {
  return state === FirstFetch || state === Ready || state === Done;
}

export function isMainButtonEnabled(state: LauncherState): boolean {
  return isActionState(state);
}

/** A long step runs: the launcher check, the game check or the download. */
export function isBusyState(state: LauncherState): boolean {
  return state === UpdatingApp || state === Checking || state === Updating;
}

export function hasWaitingLook(state: LauncherState, gameRunning: boolean): boolean {
  return gameRunning || isBusyState(state);
}

export function isEntryMenuEnabled(state: LauncherState, gameRunning: boolean): boolean {
  return !gameRunning && isActionState(state);
}

export type ProgressColumnKind = "progress" | "dataPath" | "empty";

export function progressColumnKind(state: LauncherState): ProgressColumnKind {
  if (isBusyState(state)) return "progress";
  if (state === FirstFetch) return "dataPath";
  return "empty";
}

export function progressTitleKey(state: LauncherState): string {
  if (state === UpdatingApp) return "App_Updating";
  if (state === Checking) return "verifydata";
  return "downloading";
}

/** The file check counts files; it has no speed to show. */
export function showsSpeedLine(state: LauncherState): boolean {
  return state !== Checking;
}

export function showsPauseButton(state: LauncherState): boolean {
  return state === Updating;
}

export function isCloseDisabled(state: LauncherState): boolean {
  return state === UpdatingApp;
}

export function disablesImportantOperation(state: LauncherState, gameRunning: boolean): boolean {
  return gameRunning || isBusyState(state);
}

export type SpeedLineKind = "paused" | "waiting" | "speed" | "none";

/** What the speed line says; nothing at all while no speed is known. */
export function speedLineKind(
  screen: Pick<ScreenState, "paused" | "waitingServer" | "speedText">,
): SpeedLineKind {
  if (screen.paused) return "paused";
  if (screen.waitingServer) return "waiting";
  return screen.speedText === "" ? "none" : "speed";
}

/** The time left shows only beside a speed that bytes are flowing at. */
export function remainingTimeShown(
  screen: Pick<ScreenState, "paused" | "waitingServer" | "speedText" | "remainingSeconds">,
): boolean {
  return speedLineKind(screen) === "speed" && screen.remainingSeconds !== null;
}
