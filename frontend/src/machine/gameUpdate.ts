// Downloads the update the last check found, with pause and resume.
import { openError, openUpdateConfirmation } from "../dialog/shapes";
import { formatSize } from "../format/formatSize";
import { LauncherState } from "../state/launcherState";
import type { MachineContext } from "./context";
import { readGameUpdate } from "./results";
import { failCodeField, postTelemetry } from "./telemetry";

const { FirstFetch, Ready, Updating, Done } = LauncherState;

/** Main button in FirstFetch and Ready: ask first; declining quits. */
export function confirmGameUpdate(ctx: MachineContext): void {
  // A press that slips past the open dialog (a repeated key) asks nothing more.
  if (ctx.inFlight.confirmation) return;
  ctx.inFlight.confirmation = true;
  const sizeText = formatSize(ctx.screen().updateSize, ctx.t);
  openUpdateConfirmation(
    ctx.dialogs,
    sizeText,
    {
      onConfirm: () => {
        ctx.inFlight.confirmation = false;
        const { launcherState } = ctx.screen();
        if (launcherState === FirstFetch || launcherState === Ready) runGameUpdate(ctx);
      },
      onQuit: () => {
        ctx.inFlight.confirmation = false;
        ctx.quit();
      },
    },
    ctx.t,
  );
}

export function runGameUpdate(ctx: MachineContext): void {
  if (ctx.inFlight.gameUpdate) return;
  ctx.inFlight.gameUpdate = true;
  ctx.setState(Updating);
  ctx.store.dispatch({ type: "paused", paused: false });
  ctx.store.dispatch({ type: "resetProgress" });
  postTelemetry(ctx.bridge, "downloadBegin");
  ctx.bridge
    .call("UpdateGame")
    .then(readGameUpdate, () => readGameUpdate(null))
    .then((outcome) => {
      ctx.inFlight.gameUpdate = false;
      if (outcome.failed) {
        // The state stays Updating behind the dialog until the player answers.
        openError(
          ctx.dialogs,
          outcome.key,
          { onRetry: () => runGameUpdate(ctx), onQuit: ctx.quit },
          ctx.t,
        );
        postTelemetry(ctx.bridge, "downloadFail", [failCodeField(ctx.t(outcome.key))]);
        return;
      }
      ctx.setState(Done);
      postTelemetry(ctx.bridge, "downloadComplete");
      ctx.store.dispatch({ type: "contentVersion", version: outcome.version });
    });
}

/** The pause button; presses while the last one is unanswered are dropped. */
export function togglePause(ctx: MachineContext): void {
  if (ctx.screen().launcherState !== Updating || ctx.inFlight.pause) return;
  // Behind a failed download's dialog there is nothing to pause; a pause
  // stored now would hold the retried download while the screen shows it running.
  if (!ctx.inFlight.gameUpdate) return;
  ctx.inFlight.pause = true;
  ctx.bridge
    .call("PauseOrResumeUpdateGame")
    .then((paused) => {
      if (typeof paused === "boolean") ctx.store.dispatch({ type: "paused", paused });
    })
    .catch(() => undefined)
    .finally(() => {
      ctx.inFlight.pause = false;
    });
}
