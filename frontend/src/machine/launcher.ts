// The launcher state machine: builds the screen's handlers from the procedures
// and runs the start-up.
import type { EntryMenuKey, ScreenHandlers } from "../screen/handlers";
import { createWindowCommands } from "../screen/windowCommands";
import { LauncherState } from "../state/launcherState";
import { isActionState } from "../state/layout";
import { startPage } from "../startup/startup";
import { runAppUpdateCheck } from "./appUpdateCheck";
import { createContext } from "./context";
import type { LauncherDeps, MachineContext } from "./context";
import { runDataDirChange, runDataErase } from "./dataFolder";
import { runGameCheck } from "./gameCheck";
import { confirmGameUpdate, togglePause } from "./gameUpdate";
import { subscribeLauncherEvents } from "./progress";
import { startGameFromDone } from "./startGame";
import { postTelemetry } from "./telemetry";

export interface Launcher {
  readonly handlers: ScreenHandlers;
  /** Start-up: preference and configuration, events, then the load event's steps. */
  start(win: Window): void;
  /** The load event's steps alone: telemetry, then the launcher check. */
  afterWindowShown(): void;
  subscribeEvents(): () => void;
}

export function createLauncher(deps: LauncherDeps): Launcher {
  const ctx: MachineContext = createContext(deps);
  const gameCheck = (fullCheck: boolean) => runGameCheck(ctx, fullCheck);
  const steps = { runGameCheck: gameCheck };

  const onMainButton = () => {
    const { launcherState } = ctx.screen();
    if (launcherState === LauncherState.FirstFetch || launcherState === LauncherState.Ready) {
      confirmGameUpdate(ctx);
    } else if (launcherState === LauncherState.Done) {
      void startGameFromDone(ctx);
    }
  };

  const onEntryMenu = (key: EntryMenuKey) => {
    const { launcherState, gameRunning } = ctx.screen();
    if (!isActionState(launcherState) || gameRunning) return;
    if (key === "1") void ctx.bridge.call("ExploreDataDir").catch(() => undefined);
    else if (key === "2") gameCheck(true);
    else runDataErase(ctx, steps);
  };

  const handlers: ScreenHandlers = {
    ...createWindowCommands(ctx.bridge.shell, ctx.store),
    onMainButton,
    onEntryMenu,
    onPause: () => togglePause(ctx),
    runAppUpdateCheck: () => runAppUpdateCheck(ctx, steps),
    runDataDirChange: () => void runDataDirChange(ctx),
    runDataErase: () => runDataErase(ctx, steps),
  };

  const afterWindowShown = () => {
    postTelemetry(ctx.bridge, "connect");
    handlers.runAppUpdateCheck();
  };
  const subscribeEvents = () => subscribeLauncherEvents(ctx);

  return {
    handlers,
    afterWindowShown,
    subscribeEvents,
    start: (win) =>
      startPage(win, ctx.bridge, ctx.store, {
        subscribe: subscribeEvents,
        afterWindowShown,
      }),
  };
}
