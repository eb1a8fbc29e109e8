// Reads the backend's answers defensively: a missing or malformed record (a
// stub, a broken transport) counts as the step's own failure, never as success.
import type { AppUpdateResult, CheckGameUpdateResult, UpdateGameResult } from "../bridge/contract";

export const APP_CHECK_FAILED = "Tip_Error1";
export const GAME_CHECK_FAILED = "Tip_Error2";
export const GAME_UPDATE_FAILED = "Tip_Error3";

const text = (value: unknown) => (typeof value === "string" ? value : "");
// A version the backend did not send reads as the unknown version.
const version = (value: unknown) => (typeof value === "string" ? value : "--");

export type AppCheckOutcome = "uptodate" | "installed" | { error: string };

export function readAppUpdate(result: AppUpdateResult | null | undefined): AppCheckOutcome {
  if (result?.success === true) return result.uptodate === true ? "uptodate" : "installed";
  return { error: text(result?.error) || APP_CHECK_FAILED };
}

export type GameCheckOutcome =
  { error: string } | { error: null; version: string; size: number; firstFetch: boolean };

export function readGameCheck(result: CheckGameUpdateResult | null | undefined): GameCheckOutcome {
  if (!result || typeof result !== "object") return { error: GAME_CHECK_FAILED };
  if (text(result.error)) return { error: result.error };
  const size = result.totalUpdateSize;
  if (typeof size !== "number" || !Number.isFinite(size)) return { error: GAME_CHECK_FAILED };
  return {
    error: null,
    version: version(result.currentVersion),
    size: Math.max(0, size),
    firstFetch: result.isFirstFetch === true,
  };
}

export type GameUpdateOutcome = { failed: true; key: string } | { failed: false; version: string };

export function readGameUpdate(result: UpdateGameResult | null | undefined): GameUpdateOutcome {
  if (!result || typeof result !== "object") return { failed: true, key: GAME_UPDATE_FAILED };
  if (result.isFailed !== false)
    return { failed: true, key: text(result.data) || GAME_UPDATE_FAILED };
  return { failed: false, version: version(result.data) };
}
