// What the screen's controls do. MainScreen only calls these; the launcher's
// procedures provide them, so the views never need to change with behaviour.
import { createContext, useContext } from "react";

export type EntryMenuKey = "1" | "2" | "3";

export interface ScreenHandlers {
  onSettings(): void;
  onMinimise(): void;
  onClose(): void;
  onMainButton(): void;
  onEntryMenu(key: EntryMenuKey): void;
  onPause(): void;
  runAppUpdateCheck(): void;
  runDataDirChange(): void;
  runDataErase(): void;
}

const nothing = () => undefined;

export const idleHandlers: ScreenHandlers = {
  onSettings: nothing,
  onMinimise: nothing,
  onClose: nothing,
  onMainButton: nothing,
  onEntryMenu: nothing,
  onPause: nothing,
  runAppUpdateCheck: nothing,
  runDataDirChange: nothing,
  runDataErase: nothing,
};

export const ScreenHandlersContext = createContext<ScreenHandlers>(idleHandlers);

export function useHandlers(): ScreenHandlers {
  return useContext(ScreenHandlersContext);
}
