import { render } from "@testing-library/react";
import { App } from "../App";
import type { Bridge, StreamStatus } from "../bridge";
import { steadyStream } from "../bridge/eventStream";
import { createDialogStack } from "../dialog/dialogStack";
import type { ScreenHandlers } from "../screen/handlers";
import type { ScreenState } from "../state/screenStore";
import { createScreenStore } from "../state/screenStore";

/** A bridge whose every call answers null, recording what was called. */
export function recordingBridge(calls: string[] = [], stream = steadyStream): Bridge {
  const answer = (method: string) => {
    calls.push(method);
    return Promise.resolve(null as never);
  };
  return {
    kind: "none",
    call: ((method: string) => answer(method)) as Bridge["call"],
    on: () => () => undefined,
    onFolderPicker: () => () => undefined,
    answerFolderPicker: () => Promise.resolve(),
    stream,
    shell: {
      show: () => answer("Shell.Show"),
      hide: () => answer("Shell.Hide"),
      minimise: () => answer("Shell.Minimise"),
      setSize: () => answer("Shell.SetSize"),
      setPosition: () => answer("Shell.SetPosition"),
      quit: () => answer("Shell.Quit"),
      openURL: () => answer("Shell.OpenURL"),
      startDrag: () => answer("Shell.StartDrag"),
    },
  };
}

export function renderScreen(
  initial: Partial<ScreenState> = {},
  handlers: Partial<ScreenHandlers> = {},
  calls: string[] = [],
  stream: StreamStatus = steadyStream,
) {
  const store = createScreenStore(initial);
  const dialogs = createDialogStack();
  const view = render(
    <App
      bridge={recordingBridge(calls, stream)}
      store={store}
      dialogs={dialogs}
      handlers={handlers}
    />,
  );
  return { store, dialogs, calls, ...view };
}
