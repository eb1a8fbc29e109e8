/** The page's state of the launcher; the numbers are part of the contract. */
export const LauncherState = {
  None: 0,
  UpdatingApp: 1,
  Checking: 2,
  FirstFetch: 3,
  Ready: 4,
  Updating: 5,
  Done: 6,
} as const;

export type LauncherState = (typeof LauncherState)[keyof typeof LauncherState];

export function launcherStateName(state: LauncherState): string {
  return Object.entries(LauncherState).find(([, value]) => value === state)?.[0] ?? String(state);
}
