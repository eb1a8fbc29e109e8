// The drawer's two speed-limit values: read once from the preference at start,
// afterwards whatever the launcher answers to the drawer's own calls.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Bridge } from "../bridge";

export interface SpeedLimit {
  enabled: boolean;
  maxSpeed: number;
  setEnabled(value: boolean): void;
  setMaxSpeed(value: number): void;
}

export function useSpeedLimit(bridge: Bridge): SpeedLimit {
  const [enabled, setEnabledState] = useState(false);
  const [maxSpeed, setMaxSpeedState] = useState(0);
  // Once a call of ours has answered, a late preference read must not undo it.
  const answered = useRef({ enabled: false, maxSpeed: false });

  useEffect(() => {
    let live = true;
    bridge
      .call("GetPreference")
      .then((preference) => {
        if (!live || !preference) return;
        if (!answered.current.enabled && typeof preference.enableSpeedLimit === "boolean") {
          setEnabledState(preference.enableSpeedLimit);
        }
        if (!answered.current.maxSpeed && typeof preference.maxDownloadSpeed === "number") {
          setMaxSpeedState(preference.maxDownloadSpeed);
        }
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [bridge]);

  const setEnabled = useCallback(
    (value: boolean) => {
      bridge
        .call("SetEnableSpeedLimit", value)
        .then((stored) => {
          if (typeof stored !== "boolean") return;
          answered.current.enabled = true;
          setEnabledState(stored);
        })
        .catch(() => undefined);
    },
    [bridge],
  );

  const setMaxSpeed = useCallback(
    (value: number) => {
      bridge
        .call("SetMaxDownloadSpeed", value)
        .then((stored) => {
          if (typeof stored !== "number") return;
          answered.current.maxSpeed = true;
          setMaxSpeedState(stored);
        })
        .catch(() => undefined);
    },
    [bridge],
  );

  return { enabled, maxSpeed, setEnabled, setMaxSpeed };
}
