// One store for everything MainScreen shows. Views read it through
// useScreen(); procedures change it only by dispatching actions, so a state
// machine can drive the screen without touching any view.
import { createContext, createElement, useContext, useSyncExternalStore } from "react";
import type { ReactNode } from "react";
import type { DynamicInformationsByLanguage } from "../bridge/contract";
import { LauncherState } from "./launcherState";

export interface ScreenState {
  launcherState: LauncherState;
  drawerOpen: boolean;
  isMainland: boolean;
  appVersion: string;
  sdk: string;
  dataPath: string;
  waiting: boolean;
  waitingText: string;
  /** Bytes of the update the last check found. */
  updateSize: number;
  percent: number;
  progressText: string;
  /** Empty while no speed is known. */
  speedText: string;
  /** A download's speed fell to 0 with no byte coming in. */
  waitingServer: boolean;
  /** Seconds the download should still take, or null while unknown. */
  remainingSeconds: number | null;
  contentVersion: string;
  paused: boolean;
  gameRunning: boolean;
  informations: DynamicInformationsByLanguage | null;
}

export const initialScreenState: ScreenState = {
  launcherState: LauncherState.None,
  drawerOpen: false,
  isMainland: true,
  appVersion: "--",
  sdk: "--",
  dataPath: "",
  waiting: false,
  waitingText: "",
  updateSize: 0,
  percent: 0,
  progressText: "",
  speedText: "-",
  waitingServer: false,
  remainingSeconds: null,
  contentVersion: "--",
  paused: false,
  gameRunning: false,
  informations: null,
};

export type ScreenAction =
  | { type: "launcherState"; state: LauncherState }
  | { type: "config"; appVersion: string; sdk: string; isMainland: boolean }
  | { type: "dataPath"; path: string }
  | { type: "toggleDrawer" }
  | { type: "showWaiting"; text: string }
  | { type: "hideWaiting" }
  | { type: "updateSize"; bytes: number }
  | {
      type: "progress";
      percent: number;
      progressText: string;
      speedText: string;
      waitingServer?: boolean;
      remainingSeconds?: number | null;
    }
  | { type: "resetProgress" }
  | { type: "contentVersion"; version: string }
  | { type: "paused"; paused: boolean }
  | { type: "gameRunning"; running: boolean }
  | { type: "informations"; informations: DynamicInformationsByLanguage | null };

export function screenReducer(state: ScreenState, action: ScreenAction): ScreenState {
  switch (action.type) {
    case "launcherState":
      return { ...state, launcherState: action.state };
    case "config":
      return {
        ...state,
        appVersion: action.appVersion,
        sdk: action.sdk,
        isMainland: action.isMainland,
      };
    case "dataPath":
      return { ...state, dataPath: action.path };
    case "toggleDrawer":
      return { ...state, drawerOpen: !state.drawerOpen };
    case "showWaiting":
      return { ...state, waiting: true, waitingText: action.text };
    case "hideWaiting":
      return { ...state, waiting: false, waitingText: "" };
    case "updateSize":
      return { ...state, updateSize: action.bytes };
    case "progress":
      return {
        ...state,
        percent: action.percent,
        progressText: action.progressText,
        speedText: action.speedText,
        waitingServer: action.waitingServer ?? false,
        remainingSeconds: action.remainingSeconds ?? null,
      };
    case "resetProgress":
      // A new step knows none of the last one's figures, its speed included.
      return {
        ...state,
        percent: 0,
        progressText: "",
        speedText: "",
        waitingServer: false,
        remainingSeconds: null,
      };
    case "contentVersion":
      return { ...state, contentVersion: action.version };
    case "paused":
      return { ...state, paused: action.paused };
    case "gameRunning":
      return { ...state, gameRunning: action.running };
    case "informations":
      // A new payload replaces the previous one as a whole.
      return { ...state, informations: action.informations };
  }
}

export interface ScreenStore {
  getState(): ScreenState;
  dispatch(action: ScreenAction): void;
  subscribe(listener: () => void): () => void;
}

export function createScreenStore(initial: Partial<ScreenState> = {}): ScreenStore {
  let state: ScreenState = { ...initialScreenState, ...initial };
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    dispatch(action) {
      const next = screenReducer(state, action);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const ScreenStoreContext = createContext<ScreenStore | null>(null);

export function ScreenStoreProvider({
  store,
  children,
}: {
  store: ScreenStore;
  children: ReactNode;
}) {
  return createElement(ScreenStoreContext.Provider, { value: store }, children);
}

export function useScreenStore(): ScreenStore {
  const store = useContext(ScreenStoreContext);
  if (!store) throw new Error("useScreenStore outside ScreenStoreProvider");
  return store;
}

/** The whole screen state; re-renders on every change. */
export function useScreen(): ScreenState {
  const store = useScreenStore();
  return useSyncExternalStore(store.subscribe, store.getState, store.getState);
}
