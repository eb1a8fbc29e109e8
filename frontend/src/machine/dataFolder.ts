// Moving and erasing the game's data folder.
import { openEraseConfirmation, openTip } from "../dialog/shapes";
import { isActionState } from "../state/layout";
import type { MachineContext } from "./context";

/** Folder operations wait for an idle screen: no long step, no game, no other call. */
function refused(ctx: MachineContext): boolean {
  const { launcherState, gameRunning } = ctx.screen();
  const busy = ctx.inFlight.folder || ctx.inFlight.quickCheck || ctx.inFlight.gameCheck;
  if (isActionState(launcherState) && !gameRunning && !busy) return false;
  openTip(ctx.dialogs, "Tip_Error9", undefined, ctx.t);
  return true;
}

export async function runDataDirChange(ctx: MachineContext): Promise<void> {
  if (refused(ctx)) return;
  ctx.inFlight.folder = true;
  const title = ctx.t("changePath");
  ctx.store.dispatch({ type: "showWaiting", text: title });
  const result = await ctx.bridge.call("ChangeDataDir", title).catch(() => null);
  ctx.store.dispatch({ type: "hideWaiting" });
  ctx.inFlight.folder = false;
  if (result?.isSuccess !== true) {
    openTip(ctx.dialogs, "Tip_ChangePathFailed", undefined, ctx.t);
  } else if (result.isChanged === true) {
    ctx.store.dispatch({ type: "dataPath", path: String(result.newPath ?? "") });
    openTip(ctx.dialogs, "Tip_ChangePathSuccessed", undefined, ctx.t);
  }
  // Success without a change: the dialog was cancelled or the same folder chosen.
}

export interface EraseSteps {
  runGameCheck(fullCheck: boolean): void;
}

export function runDataErase(ctx: MachineContext, steps: EraseSteps): void {
  if (refused(ctx)) return;
  openEraseConfirmation(ctx.dialogs, () => void erase(ctx, steps), ctx.t);
}

async function erase(ctx: MachineContext, steps: EraseSteps): Promise<void> {
  // The screen may have moved on while the confirmation was open.
  if (refused(ctx)) return;
  ctx.inFlight.folder = true;
  ctx.store.dispatch({ type: "showWaiting", text: ctx.t("clearData") });
  const cleared = await ctx.bridge.call("ClearData").then(
    () => true,
    () => false,
  );
  ctx.store.dispatch({ type: "hideWaiting" });
  ctx.inFlight.folder = false;
  if (cleared) {
    ctx.store.dispatch({ type: "updateSize", bytes: 0 });
    ctx.store.dispatch({ type: "resetProgress" });
    ctx.store.dispatch({ type: "contentVersion", version: "--" });
    openTip(ctx.dialogs, "Tip_Clean", undefined, ctx.t);
  }
  // Whatever happened, a full check tells what is left on disk.
  steps.runGameCheck(true);
}
