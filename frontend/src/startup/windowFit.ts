import type { ShellOperations } from "../bridge";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../frame/frame";

// 778 * (700 / 778) is 699.999... in floating point; the limiting side must
// come out as the screen's own size, not one pixel short.
function floorScaled(design: number, s: number): number {
  return Math.floor(design * s + 1e-9);
}

/** The window size that fits a smaller screen, or null when the design fits. */
export function fittedWindowSize(
  availWidth: number,
  availHeight: number,
): { width: number; height: number } | null {
  // A screen that reports no area (a headless or detached display) must not
  // shrink the window to nothing.
  if (!(availWidth > 0 && availHeight > 0)) return null;
  const sx = availWidth >= DESIGN_WIDTH ? 1 : availWidth / DESIGN_WIDTH;
  const sy = availHeight >= DESIGN_HEIGHT ? 1 : availHeight / DESIGN_HEIGHT;
  const s = Math.min(sx, sy);
  if (s === 1) return null;
  return { width: floorScaled(DESIGN_WIDTH, s), height: floorScaled(DESIGN_HEIGHT, s) };
}

/** Shows the window the backend created hidden, then fits it to the screen. */
export async function showAndFitWindow(
  shell: Pick<ShellOperations, "show" | "setSize" | "setPosition">,
  screen: { availWidth: number; availHeight: number },
): Promise<void> {
  await shell.show();
  const size = fittedWindowSize(screen.availWidth, screen.availHeight);
  if (!size) return;
  await shell.setSize(size.width, size.height);
  await shell.setPosition(0, 0);
}
