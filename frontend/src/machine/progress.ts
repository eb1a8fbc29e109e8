// The backend's progress and information events, turned into screen fields.
// They overwrite the fields in every state; only some states show them.
import type { CheckGameProgress, UpdateProgress } from "../bridge/contract";
import { formatSize } from "../format/formatSize";
import type { ScreenAction } from "../state/screenStore";
import type { MachineContext } from "./context";
import { createTransferWatch } from "./transferWatch";

type TransferWatch = ReturnType<typeof createTransferWatch>;

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Whole percent of done in total; an empty total shows an empty bar. */
export function percentOf(done: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(100, Math.floor((100 * done) / total));
}

export function updateProgressAction(
  payload: UpdateProgress,
  t: (key: string) => string,
  watch: TransferWatch = createTransferWatch(),
  now: number = Date.now(),
): ScreenAction | null {
  if (!isRecord(payload)) return null;
  const total = count(payload.total);
  const downloaded = count(payload.downloaded);
  const speed = count(payload.speed);
  const reading = watch.observe(now, downloaded, total, speed);
  return {
    type: "progress",
    percent: percentOf(downloaded, total),
    progressText: `${formatSize(downloaded, t)} / ${formatSize(total, t)}`,
    speedText: formatSize(speed, t),
    waitingServer: reading.waiting,
    remainingSeconds: reading.remainingSeconds,
  };
}

export function checkProgressAction(payload: CheckGameProgress): ScreenAction | null {
  if (!isRecord(payload)) return null;
  const total = count(payload.total);
  const verified = count(payload.verified);
  return {
    type: "progress",
    percent: percentOf(verified, total),
    progressText: `${verified} / ${total}`,
    speedText: "",
  };
}

/** Listens for every delivery of the four events; returns the unsubscribe. */
export function subscribeLauncherEvents(ctx: MachineContext): () => void {
  const { bridge, store, t } = ctx;
  const apply = (action: ScreenAction | null) => {
    if (action) store.dispatch(action);
  };
  // Each download has its own history of figures.
  const appDownload = createTransferWatch();
  const gameDownload = createTransferWatch();
  const stops = [
    bridge.on("app-update-progress", (payload) =>
      apply(updateProgressAction(payload, t, appDownload)),
    ),
    bridge.on("game-update-progress", (payload) =>
      apply(updateProgressAction(payload, t, gameDownload)),
    ),
    bridge.on("game-check-progress", (payload) => apply(checkProgressAction(payload))),
    bridge.on("app-dynamic-information", (payload) => {
      // A map of languages or nothing: anything else would break the notices.
      if (isRecord(payload)) store.dispatch({ type: "informations", informations: payload });
    }),
  ];
  return () => {
    for (const stop of stops) stop();
  };
}
