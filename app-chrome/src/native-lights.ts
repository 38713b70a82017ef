/** The page's half of the native window buttons: their geometry as CSS variables of the chrome sheet. */

/** The geometry of the window's native buttons, in window points from the top-left corner. */
export interface Lights {
  left: number;
  right: number;
  center_y: number;
  size: number;
}

/** Rounds with halves going up. */
const round = (value: number): number => Math.floor(value + 0.5);

/**
 * The CSS variables for `lights`, or null when nothing is to change: off
 * macOS, without lights, or with `right` not above 0. The toggle starts at
 * the buttons' right edge, centred on them; the closed library pill starts
 * 16 px left of the close button (at least 2 px from the edge), reaches 44 px
 * past the zoom button and is at least 40 px high; the toolbar starts 52 px
 * past the buttons.
 */
export function lightsVariables(lights: Partial<Lights> | null | undefined, platform: string | undefined): Record<string, string> | null {
  if (platform !== "macos" || !lights || !(Number(lights.right) > 0)) return null;
  const left = Number(lights.left);
  const right = Number(lights.right);
  const centerY = Number(lights.center_y);
  const size = Number(lights.size);
  const pillLeft = Math.max(2, left - 16);
  const pillHeight = Math.max(40, size + 26);
  const px = (value: number) => `${round(value)}px`;
  return {
    "--native-button-left": px(right),
    "--native-pill-width": px(right + 44 - pillLeft),
    "--native-leading": px(right + 52),
    "--sp-pill-left": px(pillLeft),
    "--sp-pill-top": px(centerY - pillHeight / 2),
    "--sp-pill-h": px(pillHeight),
    "--sp-pill-radius": px(pillHeight / 2),
    "--sp-toggle-top": px(centerY - 16),
  };
}

/** Sets the variables of `lights` on `root`'s inline style and refits the toolbar; nothing when `lightsVariables` gives none. */
export function applyLights(lights: unknown, platform: string | undefined, root: HTMLElement | null, fitToolbar: () => void): void {
  const vars = lightsVariables(lights as Partial<Lights> | null, platform);
  if (!vars || !root) return;
  for (const [name, value] of Object.entries(vars)) root.style.setProperty(name, value);
  fitToolbar();
}
