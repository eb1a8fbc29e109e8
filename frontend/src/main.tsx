import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { bridge } from "./bridge";
import { createDialogStack } from "./dialog/dialogStack";
import { installFrame } from "./frame/frame";
import "./frame/frame.css";
import { startPage } from "./startup/startup";
import { createScreenStore } from "./state/screenStore";

const store = createScreenStore();
const dialogs = createDialogStack();

installFrame(window);
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App bridge={bridge} store={store} dialogs={dialogs} />
  </StrictMode>,
);
startPage(window, bridge, store);
