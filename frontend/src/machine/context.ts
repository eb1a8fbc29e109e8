// What the launcher's procedures share: the narrow doors to the backend, the
// screen store and the dialogs, plus the few facts about calls in flight that
// the screen state alone cannot tell.
import type { Bridge } from "../bridge";
import type { DialogStack } from "../dialog/dialogStack";
import { translate } from "../i18n";
import type { LauncherState } from "../state/launcherState";
import type { ScreenState, ScreenStore } from "../state/screenStore";

export type LauncherBridge = Pick<Bridge, "kind" | "call" | "on" | "shell">;

export interface LauncherDeps {
  bridge: LauncherBridge;
  store: ScreenStore;
  dialogs: DialogStack;
  /** Translation lookup; the current language's text of a key. */
  t?: (key: string) => string;
}

/**
 * Calls whose overlap the backend does not tolerate, or whose second press
 * must not start a second run. They have no launcher state of their own.
 */
export interface InFlight {
  appCheck: boolean;
  gameCheck: boolean;
  gameUpdate: boolean;
  /** The update confirmation is open and unanswered. */
  confirmation: boolean;
  pause: boolean;
  /** The main button's quick check in Done, until StartGame is called. */
  quickCheck: boolean;
  /** ChangeDataDir or ClearData, including the erase confirmation's answer. */
  folder: boolean;
}

export interface MachineContext {
  readonly bridge: LauncherBridge;
  readonly store: ScreenStore;
  readonly dialogs: DialogStack;
  readonly t: (key: string) => string;
  readonly inFlight: InFlight;
  screen(): ScreenState;
  setState(state: LauncherState): void;
  quit(): void;
}

const ignore = () => undefined;

export function createContext(deps: LauncherDeps): MachineContext {
  const { bridge, store, dialogs } = deps;
  return {
    bridge,
    store,
    dialogs,
    t: deps.t ?? translate,
    inFlight: {
      appCheck: false,
      gameCheck: false,
      gameUpdate: false,
      confirmation: false,
      pause: false,
      quickCheck: false,
      folder: false,
    },
    screen: () => store.getState(),
    setState: (state) => store.dispatch({ type: "launcherState", state }),
    quit: () => void bridge.shell.quit().catch(ignore),
  };
}
