// Renders a panel view with a fake bridge in a chosen language.
import { act, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { BridgeProvider } from "../bridge/BridgeProvider";
import { changeLanguage } from "../i18n";
import type { Answer } from "./fakeBridge";
import { fakeBridge } from "./fakeBridge";

export async function renderPanel(
  ui: ReactElement,
  { lang = "en_US", answers = {} }: { lang?: string; answers?: Record<string, Answer> } = {},
) {
  await act(() => changeLanguage(lang));
  const bridge = fakeBridge(answers);
  const view = render(<BridgeProvider bridge={bridge}>{ui}</BridgeProvider>);
  // Let effects' first answers land.
  await act(async () => undefined);
  return { bridge, ...view };
}

export const $ = <E extends Element = HTMLElement>(selector: string) =>
  document.querySelector<E>(selector);
export const $$ = <E extends Element = HTMLElement>(selector: string) => [
  ...document.querySelectorAll<E>(selector),
];
