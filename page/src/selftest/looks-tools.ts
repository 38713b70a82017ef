/**
 * Pure helpers for the self-test's looks checks: colours as the browser
 * computes them, contrast ratios, box-shadow layers and the glow rules.
 */

import type { Rgba } from "./pure";

export type { Rgba };

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNC = /^rgba?\(\s*([^)]*)\)$/i;

function channel(text: string): number {
  const t = text.trim();
  return t.endsWith("%") ? (parseFloat(t) / 100) * 255 : parseFloat(t);
}

function alphaOf(text: string | undefined): number {
  if (text === undefined) return 1;
  const t = text.trim();
  return t.endsWith("%") ? parseFloat(t) / 100 : parseFloat(t);
}

/** Reads hex, rgb() and rgba() colours (comma or space syntax) and "transparent"; anything else is null. */
export function rgba(colour: unknown): Rgba | null {
  if (typeof colour !== "string") return null;
  const text = colour.trim();
  if (text.toLowerCase() === "transparent") return { r: 0, g: 0, b: 0, a: 0 };
  if (HEX.test(text)) {
    let hex = text.slice(1);
    if (hex.length <= 4) hex = [...hex].map((c) => c + c).join("");
    const v = (i: number) => parseInt(hex.slice(i, i + 2), 16);
    return { r: v(0), g: v(2), b: v(4), a: hex.length === 8 ? v(6) / 255 : 1 };
  }
  const m = FUNC.exec(text);
  if (!m) return null;
  const body = m[1]!;
  let parts: string[];
  let alpha: string | undefined;
  if (body.includes(",")) {
    parts = body.split(",");
    alpha = parts[3];
  } else {
    const [main, a] = body.split("/");
    parts = main!.trim().split(/\s+/);
    alpha = a;
  }
  if (parts.length < 3) return null;
  const out = { r: channel(parts[0]!), g: channel(parts[1]!), b: channel(parts[2]!), a: alphaOf(alpha) };
  return [out.r, out.g, out.b, out.a].every(Number.isFinite) ? out : null;
}

/** `top` composed over `bottom` (the result keeps `bottom`'s alpha when that is opaque). */
export function over(top: Rgba, bottom: Rgba): Rgba {
  const a = top.a + bottom.a * (1 - top.a);
  if (a === 0) return { r: 0, g: 0, b: 0, a: 0 };
  const mix = (t: number, b: number) => (t * top.a + b * bottom.a * (1 - top.a)) / a;
  return { r: mix(top.r, bottom.r), g: mix(top.g, bottom.g), b: mix(top.b, bottom.b), a };
}

/** WCAG relative luminance of an opaque colour. */
export function luminance(c: Rgba): number {
  const lin = (v: number) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

/** WCAG contrast ratio of two opaque colours (1 to 21). */
export function contrastRatio(a: Rgba, b: Rgba): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** The mean of red, green and blue. */
export function meanChannel(c: Rgba): number {
  return (c.r + c.g + c.b) / 3;
}

/** One layer of a computed box-shadow. */
export interface ShadowLayer {
  inset: boolean;
  x: number;
  y: number;
  blur: number;
  spread: number;
  colour: Rgba | null;
}

/** Splits at commas outside parentheses. */
export function splitTopLevel(text: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === "(") depth++;
    else if (ch === ")") depth--;
    else if (ch === "," && depth === 0) {
      out.push(text.slice(start, i));
      start = i + 1;
    }
  }
  out.push(text.slice(start));
  return out.map((s) => s.trim()).filter((s) => s !== "");
}

/** The layers of a box-shadow value ("none" has none); lengths are read as px. */
export function shadowLayers(value: string | null | undefined): ShadowLayer[] {
  const text = (value ?? "").trim();
  if (text === "" || text === "none") return [];
  return splitTopLevel(text).map((layer) => {
    let rest = layer;
    let colour: Rgba | null = null;
    const fn = /rgba?\([^)]*\)|#[0-9a-f]{3,8}\b|\btransparent\b/i.exec(rest);
    if (fn) {
      colour = rgba(fn[0]);
      rest = rest.replace(fn[0], " ");
    }
    const inset = /\binset\b/.test(rest);
    rest = rest.replace(/\binset\b/, " ");
    const nums = rest.trim().split(/\s+/).filter(Boolean).map((n) => parseFloat(n));
    return { inset, x: nums[0] ?? 0, y: nums[1] ?? 0, blur: nums[2] ?? 0, spread: nums[3] ?? 0, colour };
  });
}

/** Alpha above 0 and red, green and blue more than 12 apart: a tinted, not a grey, shadow. */
export function colouredLayer(layer: ShadowLayer): boolean {
  const c = layer.colour;
  if (!c || c.a <= 0) return false;
  return Math.max(c.r, c.g, c.b) - Math.min(c.r, c.g, c.b) > 12;
}

/**
 * A layer glows when it is blurred by more than 2 px, spread by more than 1 px,
 * or coloured and offset, blurred or spread at all.
 */
export function layerGlows(layer: ShadowLayer): boolean {
  if (layer.blur > 2 || layer.spread > 1) return true;
  return colouredLayer(layer) && (layer.x !== 0 || layer.y !== 0 || layer.blur !== 0 || layer.spread !== 0);
}

/** A filter value that blurs or casts a shadow. */
export function filterGlows(value: string | null | undefined): boolean {
  return /blur\(|drop-shadow\(/i.test(value ?? "");
}

/** A filter that is only a drop shadow, without blur(). */
export function plainDropShadow(value: string | null | undefined): boolean {
  const text = value ?? "";
  return /drop-shadow\(/i.test(text) && !/(^|[^-])blur\(/i.test(text);
}

/** A length in px from a computed value ("1px", "0px", "medium" reads 3). */
export function px(value: string | null | undefined): number {
  const text = (value ?? "").trim();
  if (text === "medium") return 3;
  if (text === "thin") return 1;
  if (text === "thick") return 5;
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

/** The pseudo-classes the forced-state scan turns on for every element. */
const FORCED = /:(hover|focus-visible|focus-within|focus|active)\b/g;

/** The selector with its interaction states removed, so the rule applies as if they held; null when nothing was removed. */
export function forcedSelector(selector: string): string | null {
  const marked = selector.replace(FORCED, "\u0000");
  if (marked === selector) return null;
  return marked
    .replace(/(^|[\s>+~(,])\u0000+(?=$|[\s>+~),])/g, "$1*")
    .replace(/\u0000/g, "")
    .replace(/:not\(\s*\*?\s*\)/g, "");
}
