import { ConfigProvider } from "antd";
import { useMemo, useSyncExternalStore } from "react";
import type { Bridge } from "./bridge";
import { BridgeProvider } from "./bridge/BridgeProvider";
import type { DialogStack } from "./dialog/dialogStack";
import { DialogProvider } from "./dialog/MessageDialog";
import { FolderPicker } from "./screen/FolderPicker";
import { LauncherEnded } from "./screen/LauncherEnded";
import type { ScreenHandlers } from "./screen/handlers";
import { idleHandlers, ScreenHandlersContext } from "./screen/handlers";
import { MainScreen } from "./screen/MainScreen";
import { createWindowCommands } from "./screen/windowCommands";
import type { ScreenStore } from "./state/screenStore";
import { ScreenStoreProvider } from "./state/screenStore";

const theme = {
  token: {
    fontFamily: "'default-normal', 'BrutalType', 'Microsoft YaHei', 'simhei', '黑体', sans-serif",
    colorPrimary: "#03061f",
    motion: true,
  },
};

export interface AppProps {
  bridge: Bridge;
  store: ScreenStore;
  dialogs: DialogStack;
  handlers?: Partial<ScreenHandlers>;
}

export function App({ bridge, store, dialogs, handlers }: AppProps) {
  const merged = useMemo<ScreenHandlers>(
    () => ({ ...idleHandlers, ...createWindowCommands(bridge.shell, store), ...handlers }),
    [bridge, store, handlers],
  );
  const ended = useSyncExternalStore(bridge.stream.subscribe, bridge.stream.state) === "ended";
  return (
    <ConfigProvider theme={theme} componentDisabled={ended}>
      <BridgeProvider bridge={bridge}>
        <ScreenStoreProvider store={store}>
          <ScreenHandlersContext.Provider value={merged}>
            <DialogProvider stack={dialogs}>
              {/* Disables every button of the screen at once when the launcher has ended. */}
              <fieldset className="app-screen-controls" disabled={ended}>
                <MainScreen />
              </fieldset>
              <FolderPicker bridge={bridge} />
              {ended && <LauncherEnded />}
            </DialogProvider>
          </ScreenHandlersContext.Provider>
        </ScreenStoreProvider>
      </BridgeProvider>
    </ConfigProvider>
  );
}
