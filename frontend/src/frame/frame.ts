// The document's frame: the 1300-pixel design always fills the window's
// width, and the page has no zoom, drag-start or context menu of its own.
export const DESIGN_WIDTH = 1300;
export const DESIGN_HEIGHT = 778;

export function zoomFor(innerWidth: number): number {
  return innerWidth / DESIGN_WIDTH;
}

function applyZoom(win: Window) {
  win.document.body.style.setProperty("zoom", String(zoomFor(win.innerWidth)));
}

function isZoomKey(event: KeyboardEvent): boolean {
  return (
    (event.ctrlKey || event.metaKey) &&
    (event.key === "+" || event.key === "-" || event.key === "=")
  );
}

/** Installs the frame's handlers; returns their removal. */
export function installFrame(win: Window): () => void {
  const body = win.document.body;
  const onResize = () => applyZoom(win);
  const refuse = (event: Event) => event.preventDefault();
  const onKeyDown = (event: KeyboardEvent) => {
    if (isZoomKey(event)) event.preventDefault();
  };
  applyZoom(win);
  win.addEventListener("resize", onResize);
  body.addEventListener("dragstart", refuse);
  body.addEventListener("contextmenu", refuse);
  body.addEventListener("keydown", onKeyDown);
  return () => {
    win.removeEventListener("resize", onResize);
    body.removeEventListener("dragstart", refuse);
    body.removeEventListener("contextmenu", refuse);
    body.removeEventListener("keydown", onKeyDown);
  };
}
