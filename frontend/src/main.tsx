import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { bridge } from "./bridge";
import { createDialogStack } from "./dialog/dialogStack";
import { installFrame } from "./frame/frame";
import "./frame/frame.css";
import { createLauncher } from "./machine/launcher";
import { createScreenStore } from "./state/screenStore";

const store = createScreenStore();
const dialogs = createDialogStack();
const launcher = createLauncher({ bridge, store, dialogs });

installFrame(window);
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App bridge={bridge} store={store} dialogs={dialogs} handlers={launcher.handlers} />
  </StrictMode>,
);
launcher.start(window);
