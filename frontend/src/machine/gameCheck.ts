// Compares the installed game with the remote manifest and settles the state.
import { openError } from "../dialog/shapes";
import { LauncherState } from "../state/launcherState";
import type { MachineContext } from "./context";
import { readGameCheck } from "./results";
import type { GameCheckOutcome } from "./results";

export function runGameCheck(ctx: MachineContext, fullCheck: boolean): void {
  const { launcherState } = ctx.screen();
  // One CheckGameUpdate at a time, and never beside a download or a folder move.
  if (launcherState === LauncherState.Updating) return;
  if (ctx.inFlight.gameCheck || ctx.inFlight.quickCheck || ctx.inFlight.folder) return;
  ctx.setState(LauncherState.Checking);
  ctx.store.dispatch({ type: "resetProgress" });
  void checkGame(ctx, fullCheck).then((outcome) => {
    if (outcome.error !== null) {
      // The state stays Checking behind the dialog until the player answers.
      openGameCheckError(ctx, outcome.error);
      return;
    }
    ctx.store.dispatch({ type: "contentVersion", version: outcome.version });
    ctx.store.dispatch({ type: "updateSize", bytes: outcome.size });
    ctx.setState(stateAfterCheck(outcome.size, outcome.firstFetch));
  });
}

/** One CheckGameUpdate call, marked in flight until it answers. */
export async function checkGame(
  ctx: MachineContext,
  fullCheck: boolean,
): Promise<GameCheckOutcome> {
  ctx.inFlight.gameCheck = true;
  try {
    return readGameCheck(await ctx.bridge.call("CheckGameUpdate", fullCheck));
  } catch {
    return readGameCheck(null);
  } finally {
    ctx.inFlight.gameCheck = false;
  }
}

/** Retry repeats the check without the full comparison. */
export function openGameCheckError(ctx: MachineContext, key: string): void {
  openError(ctx.dialogs, key, { onRetry: () => runGameCheck(ctx, false), onQuit: ctx.quit }, ctx.t);
}

export function stateAfterCheck(size: number, firstFetch: boolean): LauncherState {
  if (size === 0) return LauncherState.Done;
  return firstFetch ? LauncherState.FirstFetch : LauncherState.Ready;
}
