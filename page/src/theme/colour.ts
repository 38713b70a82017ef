/**
 * Colour arithmetic on six-digit hex colours and the plate colours derived from it.
 * Every other colour form (three or eight digits, rgb(), hsl(), names) passes through
 * unchanged, so such nodes keep their colour as it is where tints would be mixed.
 */

/** How far branch colours are pushed away from grey in Crisp. */
export const BRANCH_SAT = 0.28;

/** The colours the painter needs from the theme. */
export interface ThemeColours {
  ink: string;
  surface: string;
  bg: string;
  dark: boolean;
  crisp: boolean;
}

const HEX6 = /^#[0-9a-fA-F]{6}$/;

function channels(hex: string): [number, number, number] {
  return [parseInt(hex.slice(1, 3), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(5, 7), 16)];
}

function toHex(rgb: readonly number[]): string {
  return "#" + rgb.map((v) => v.toString(16).padStart(2, "0")).join("");
}

/** True for "#" followed by exactly six hex digits (any case). */
export function isHex6(colour: unknown): colour is string {
  return typeof colour === "string" && HEX6.test(colour);
}

/** The colour `t` of the way from `a` to `b`; `a` unchanged unless both are six-digit hex. */
export function mixHex(a: string, b: string, t: number): string {
  if (!isHex6(a) || !isHex6(b)) return a;
  const ca = channels(a);
  const cb = channels(b);
  return toHex(ca.map((v, i) => Math.round(v + (cb[i]! - v) * t)));
}

/** Pushes a six-digit hex colour away from its grey by `amount`; other forms unchanged. */
export function saturateHex(hex: string, amount: number): string {
  if (!isHex6(hex)) return hex;
  const c = channels(hex);
  const avg = (c[0] + c[1] + c[2]) / 3;
  return toHex(c.map((v) => Math.min(255, Math.max(0, Math.round(avg + (v - avg) * (1 + amount))))));
}

/** Fill of Crisp plates and of the Crisp Organic centre. */
export function plateFill(colour: string, theme: Pick<ThemeColours, "surface" | "dark">): string {
  return mixHex(saturateHex(colour, BRANCH_SAT), theme.surface, theme.dark ? 0.48 : 0.68);
}

/** Outline of Crisp plates and of the Crisp Organic centre. */
export function plateLine(colour: string): string {
  return saturateHex(colour, BRANCH_SAT);
}

/** The Organic centre's paper colour. */
export function organicPaperColor(colour: string, theme: ThemeColours): string {
  return theme.crisp ? plateFill(colour, theme) : mixHex(theme.bg, theme.ink, theme.dark ? 0.085 : 0.045);
}

/** The theme record's fixed colours for a theme and contrast (`bg` read from the page separately). */
export function themeColours(dark: boolean, crisp: boolean, bg: string): ThemeColours {
  return {
    ink: dark ? "#F5F5F7" : crisp ? "#1A1A1C" : "#1D1D1F",
    surface: dark ? "#2C2C2E" : "#FFFFFF",
    bg,
    dark,
    crisp,
  };
}
