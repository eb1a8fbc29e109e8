// Main button in Done: make sure the game is idle and current, then start it.
import { openTip } from "../dialog/shapes";
import { LauncherState } from "../state/launcherState";
import type { MachineContext } from "./context";
import { checkGame, openGameCheckError, stateAfterCheck } from "./gameCheck";
import { postTelemetry } from "./telemetry";

export async function startGameFromDone(ctx: MachineContext): Promise<void> {
  // The button stays enabled during the quick check; a second press must not
  // start a second check or a second game.
  if (ctx.inFlight.quickCheck || ctx.inFlight.gameCheck || ctx.inFlight.folder) return;
  ctx.inFlight.quickCheck = true;
  const go = await quickCheck(ctx).finally(() => {
    ctx.inFlight.quickCheck = false;
  });
  if (go) await playGame(ctx);
}

/** True when nothing stands in the way of starting the game. */
async function quickCheck(ctx: MachineContext): Promise<boolean> {
  const running = await ctx.bridge.call("GameRunCheck").catch(() => false);
  // Until the page's own StartGame has completed the game counts as running,
  // even in the moment before its process appears.
  if (running === true || ctx.screen().gameRunning) {
    openTip(ctx.dialogs, "Tip_Error7", undefined, ctx.t);
    return false;
  }
  const outcome = await checkGame(ctx, false);
  if (outcome.error !== null) {
    openGameCheckError(ctx, outcome.error);
    return false;
  }
  if (outcome.size > 0) {
    ctx.store.dispatch({ type: "contentVersion", version: outcome.version });
    ctx.setState(stateAfterCheck(outcome.size, outcome.firstFetch));
    ctx.store.dispatch({ type: "updateSize", bytes: outcome.size });
    return false;
  }
  return ctx.screen().launcherState === LauncherState.Done;
}

async function playGame(ctx: MachineContext): Promise<void> {
  postTelemetry(ctx.bridge, "startGameButton");
  ctx.store.dispatch({ type: "gameRunning", running: true });
  try {
    await ctx.bridge.call("StartGame");
    postTelemetry(ctx.bridge, "returnLauncher");
  } catch {
    // The transport lost the call; the flag must not stay set for ever.
  } finally {
    ctx.store.dispatch({ type: "gameRunning", running: false });
  }
}
