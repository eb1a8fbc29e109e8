// Bounds of the download speed limit, in KB/s.
export const MIN_SPEED = 128;
export const MAX_SPEED = 102400;
/** Sent when the player empties the field. */
export const EMPTIED_SPEED = 1024;

/** The value to store for what the input hands over (null when emptied). */
export function speedToStore(value: number | null): number {
  if (value === null || !Number.isFinite(value)) return EMPTIED_SPEED;
  return Math.min(MAX_SPEED, Math.max(MIN_SPEED, Math.round(value)));
}
