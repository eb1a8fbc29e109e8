import type { ShellOperations } from "../bridge";
import { isCloseDisabled } from "../state/layout";
import type { ScreenStore } from "../state/screenStore";
import type { ScreenHandlers } from "./handlers";

type WindowCommands = Pick<ScreenHandlers, "onSettings" | "onMinimise" | "onClose">;

/** The header's three buttons. */
export function createWindowCommands(
  shell: Pick<ShellOperations, "minimise" | "hide" | "quit">,
  store: ScreenStore,
): WindowCommands {
  const ignore = () => undefined;
  return {
    onSettings: () => store.dispatch({ type: "toggleDrawer" }),
    onMinimise: () => void shell.minimise().catch(ignore),
    onClose: () => {
      const { launcherState, gameRunning } = store.getState();
      // Quitting mid-way would leave a half-replaced launcher behind.
      if (isCloseDisabled(launcherState)) return;
      // While the game runs the launcher waits for it out of sight.
      void (gameRunning ? shell.hide() : shell.quit()).catch(ignore);
    },
  };
}
