/**
 * Label font families and the CSS font text that measurement and painting share.
 *
 * The editor was drawn with the Apple system faces first. On every other platform
 * the pinned family Inter (installed with the program) is named first, so text
 * widths agree between the desktop web view, the test browser and other machines.
 */

/** The label families in the macOS order. */
export const MAC_FONT_STACK =
  '-apple-system, BlinkMacSystemFont, "SF Pro Text", "Inter", "Segoe UI", Arial, sans-serif';

/** The family installed with the program, as a font stack names it. */
export const PINNED_FAMILY = '"Inter"';

/** The label families off macOS: the pinned family first, then the macOS order. */
export const PINNED_FONT_STACK = `${PINNED_FAMILY}, -apple-system, BlinkMacSystemFont, "SF Pro Text", "Segoe UI", Arial, sans-serif`;

/** Rounded faces in front of a label stack (the Organic drawing's labels). */
export function roundedStack(stack: string): string {
  return `ui-rounded, "SF Pro Rounded", ${stack}`;
}

/** The label stack for a host platform name ("macos", "linux", ...; anything but "macos" pins Inter). */
export function fontStackFor(platform: string | undefined | null): string {
  return platform === "macos" ? MAC_FONT_STACK : PINNED_FONT_STACK;
}

/** The host's platform name as the host handed it to the page; undefined outside the host. */
export function hostPlatform(): string | undefined {
  const g = globalThis as { __opalWrightPlatform?: unknown };
  return typeof g.__opalWrightPlatform === "string" ? g.__opalWrightPlatform : undefined;
}

/**
 * The label font families of this page. The host sets the platform global before the
 * page script runs, so reading it once when this module loads is enough.
 */
export const FONT_STACK: string = fontStackFor(hostPlatform());

/** The Organic drawing's label families. */
export const ORGANIC_FONT: string = roundedStack(FONT_STACK);

/** CSS font text: weight, size in px, family (defaults 500, 14.5, `FONT_STACK`). */
export function fontText(weight: number = 500, size: number = 14.5, family: string = FONT_STACK): string {
  return `${weight} ${size}px ${family}`;
}
