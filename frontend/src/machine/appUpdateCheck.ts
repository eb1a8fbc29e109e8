// The launcher's own update check, at start and from the settings drawer.
import { openError, openRestart, openTip } from "../dialog/shapes";
import { LauncherState } from "../state/launcherState";
import { isBusyState } from "../state/layout";
import type { MachineContext } from "./context";
import { readAppUpdate } from "./results";

export interface AppCheckSteps {
  runGameCheck(fullCheck: boolean): void;
}

export function runAppUpdateCheck(ctx: MachineContext, steps: AppCheckSteps): void {
  const { launcherState } = ctx.screen();
  // The quick check and a folder operation have no state of their own but
  // must not be overtaken: the answer would restore a stale state.
  if (isBusyState(launcherState) || ctx.inFlight.quickCheck || ctx.inFlight.folder) return;
  checkApp(ctx, steps, launcherState);
}

function checkApp(ctx: MachineContext, steps: AppCheckSteps, previous: LauncherState): void {
  if (ctx.inFlight.appCheck) return;
  ctx.inFlight.appCheck = true;
  ctx.setState(LauncherState.UpdatingApp);
  ctx.store.dispatch({ type: "resetProgress" });
  ctx.bridge
    .call("TryAppUpdate")
    .then(readAppUpdate, () => readAppUpdate(null))
    .then((outcome) => {
      ctx.inFlight.appCheck = false;
      ctx.setState(previous);
      if (outcome === "uptodate") {
        if (previous === LauncherState.None) steps.runGameCheck(false);
        else openTip(ctx.dialogs, "App_Already_Uptodate", undefined, ctx.t);
      } else if (outcome === "installed") {
        openRestart(ctx.dialogs, ctx.quit, ctx.t);
      } else {
        openError(
          ctx.dialogs,
          outcome.error,
          { onRetry: () => checkApp(ctx, steps, previous), onQuit: ctx.quit },
          ctx.t,
        );
      }
    });
}
