// The download speed limit: "Unlimited" or a limit in KB/s. The drawer reads
// both values once at start; afterwards it shows what its own calls answer.
import { InputNumber, Radio } from "antd";
import { useEffect, useRef, useState } from "react";
import type { ComponentRef } from "react";
import { useLocale } from "../i18n";
import { MAX_SPEED, MIN_SPEED, speedToStore } from "./speedLimit";

export interface SpeedLimitRowProps {
  enabled: boolean;
  maxSpeed: number;
  onEnable(value: boolean): void;
  onMaxSpeed(value: number): void;
}

export function SpeedLimitRow({ enabled, maxSpeed, onEnable, onMaxSpeed }: SpeedLimitRowProps) {
  const { t } = useLocale();
  // What the field shows while the player edits it; null shows the stored value.
  const [draft, setDraft] = useState<number | null | undefined>(undefined);
  const shown = draft === undefined ? maxSpeed : draft;
  const field = useRef<ComponentRef<typeof InputNumber>>(null);
  // A press on the greyed field chooses the limit; the field takes the focus once enabled.
  const focusWhenEnabled = useRef(false);
  useEffect(() => {
    if (enabled && focusWhenEnabled.current) {
      focusWhenEnabled.current = false;
      field.current?.focus();
    }
  }, [enabled]);
  const chooseLimit = () => {
    focusWhenEnabled.current = true;
    onEnable(true);
  };
  return (
    <Radio.Group
      className="app-speed-limit"
      value={enabled}
      onChange={(event) => onEnable(event.target.value === true)}
    >
      <Radio value={false}>{t("unlimit")}</Radio>
      <Radio value={true} className="app-speed-limit-on">
        <InputNumber
          ref={field}
          className="app-speed-limit-input"
          size="small"
          min={MIN_SPEED}
          max={MAX_SPEED}
          step={1}
          precision={0}
          suffix="KB/s"
          disabled={!enabled}
          value={shown}
          // Out-of-range typing is not a change; the field brings it to a bound on
          // blur or Enter and reports that, and emptying it reports null.
          onChange={(value) => {
            setDraft(value);
            onMaxSpeed(speedToStore(value));
          }}
          onBlur={() => setDraft(undefined)}
          onPressEnter={() => setDraft(undefined)}
        />
        {/* A disabled field receives no clicks, so a cover over it takes them. */}
        {!enabled && (
          <span
            className="app-speed-limit-cover"
            onClick={(event) => {
              event.preventDefault();
              chooseLimit();
            }}
          />
        )}
      </Radio>
    </Radio.Group>
  );
}
