// Views that call the launcher themselves (settings, links) reach the bridge
// through this context, so tests can hand them a fake one.
import { createContext, createElement, useContext } from "react";
import type { ReactNode } from "react";
import type { Bridge } from "./index";

const BridgeContext = createContext<Bridge | null>(null);

export function BridgeProvider({ bridge, children }: { bridge: Bridge; children: ReactNode }) {
  return createElement(BridgeContext.Provider, { value: bridge }, children);
}

export function useBridge(): Bridge {
  const bridge = useContext(BridgeContext);
  if (!bridge) throw new Error("useBridge outside BridgeProvider");
  return bridge;
}
