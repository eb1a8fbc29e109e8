// Follows one download's progress events: whether it is waiting for the
// server, and how long the rest should take at the rate of the last seconds.

/** Bytes received over this much of the recent past set the rate. */
export const RATE_WINDOW_MS = 5000;
/** Less than this much history gives no rate worth showing. */
export const MIN_RATE_SPAN_MS = 1000;
/**
 * A silence this long means the transfer was held (paused, or stalled by a
 * backend that sends nothing meanwhile); bytes from before it do not count.
 */
export const HELD_GAP_MS = 2000;

export interface TransferReading {
  /** The speed is 0 and no byte came since the last event. */
  waiting: boolean;
  /** Whole seconds left, or null while there is no rate to go by. */
  remainingSeconds: number | null;
}

interface Sample {
  at: number;
  downloaded: number;
}

export function createTransferWatch() {
  let samples: Sample[] = [];
  return {
    observe(at: number, downloaded: number, total: number, speed: number): TransferReading {
      const last = samples.at(-1);
      const restarted = !last || downloaded < last.downloaded || at - last.at > HELD_GAP_MS;
      const waiting = speed === 0 && (restarted || downloaded === last.downloaded);
      // A stall or a new run starts the history afresh: its rate says nothing of what follows.
      if (restarted || waiting) samples = [];
      samples.push({ at, downloaded });
      while (samples.length > 2 && at - samples[1]!.at >= RATE_WINDOW_MS) samples.shift();
      if (waiting) return { waiting, remainingSeconds: null };
      const first = samples[0]!;
      const span = at - first.at;
      const bytes = downloaded - first.downloaded;
      if (span < MIN_RATE_SPAN_MS || bytes <= 0) return { waiting, remainingSeconds: null };
      const left = Math.max(0, total - downloaded);
      return { waiting, remainingSeconds: Math.ceil((left * span) / bytes / 1000) };
    },
  };
}

/** Seconds as m:ss, or h:mm:ss from an hour on. */
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}
