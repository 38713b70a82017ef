/**
 * Calls `changed` each time the window's device pixel ratio changes (the
 * window moved to a screen of another scale, or the scale was changed): a
 * resolution query matches only the ratio it names, so each change watches
 * a query for the new ratio.
 */
export function onPixelRatioChange(win: Window, changed: () => void): void {
  const watch = (): void => {
    win.matchMedia(`(resolution: ${win.devicePixelRatio || 1}dppx)`).addEventListener(
      "change",
      () => {
        changed();
        watch();
      },
      { once: true },
    );
  };
  watch();
}
