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

/** The relative luminance of a six-digit hex colour (0 black to 1 white), as contrast ratios use it. */
export function luminance(hex: string): number {
  const lin = channels(hex).map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * lin[0]! + 0.7152 * lin[1]! + 0.0722 * lin[2]!;
}

/** The contrast ratio of two six-digit hex colours, from 1 (equal) to 21 (black on white). */
export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

/** The least contrast a drawn colour keeps against the canvas. */
export const MIN_CANVAS_CONTRAST = 3;

/** Hue, saturation and lightness (each 0 to 1) of RGB channels 0 to 255. */
function toHsl([r, g, b]: readonly number[]): [number, number, number] {
  const [R, G, B] = [r! / 255, g! / 255, b! / 255];
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === R ? (G - B) / d + (G < B ? 6 : 0) : max === G ? (B - R) / d + 2 : (R - G) / d + 4;
  return [h / 6, s, l];
}

function fromHsl(h: number, s: number, l: number): string {
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const part = (t: number) => {
    const u = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (u < 1 / 6) return p + (q - p) * 6 * u;
    if (u < 1 / 2) return q;
    if (u < 2 / 3) return p + (q - p) * (2 / 3 - u) * 6;
    return p;
  };
  return toHex([part(h + 1 / 3), part(h), part(h - 1 / 3)].map((v) => Math.round(Math.min(1, Math.max(0, v)) * 255)));
}

const HEX3 = /^#[0-9a-fA-F]{3}$/;

/**
 * `colour` as it can be drawn on `background`: a hex colour (three or six
 * digits) with less than `ratio` contrast against it is moved in lightness
 * only, keeping its hue and saturation, darker on a light background and
 * lighter on a dark one, just as far as the ratio needs. A colour that
 * already has the contrast, and every other colour form, comes back as it is.
 */
export function legibleOn(colour: string, background: string, ratio = MIN_CANVAS_CONTRAST): string {
  const hex = HEX3.test(colour) ? "#" + [1, 2, 3].map((i) => colour[i]! + colour[i]!).join("") : colour;
  if (!isHex6(hex) || !isHex6(background) || contrastRatio(hex, background) >= ratio) return colour;
  const [h, s, l] = toHsl(channels(hex));
  const darken = contrastRatio("#000000", background) >= contrastRatio("#ffffff", background);
  // Lightness runs one way from the colour to black or white, and the
  // contrast grows along it: the shortest step that reaches the ratio is
  // found by halving, then checked on the rounded colour.
  let near = l;
  let far = darken ? 0 : 1;
  for (let i = 0; i < 20; i++) {
    const mid = (near + far) / 2;
    if (contrastRatio(fromHsl(h, s, mid), background) >= ratio) far = mid;
    else near = mid;
  }
  const step = darken ? -1 / 255 : 1 / 255;
  let out = fromHsl(h, s, far);
  for (let at = far; contrastRatio(out, background) < ratio && at > 0 && at < 1; at += step) out = fromHsl(h, s, at);
  return out;
}

const drawnMemo = new Map<string, string>();

/** A node colour as the drawing paints it on the canvas of `theme` (`legibleOn` the theme background, remembered). */
export function drawnColour(colour: string, theme: Pick<ThemeColours, "bg">): string {
  const key = `${theme.bg}|${colour}`;
  let hit = drawnMemo.get(key);
  if (hit === undefined) {
    hit = legibleOn(colour, theme.bg);
    if (drawnMemo.size >= 1024) drawnMemo.clear();
    drawnMemo.set(key, hit);
  }
  return hit;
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
