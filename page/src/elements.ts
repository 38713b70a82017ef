/** The page's fixed elements, looked up once by id when the page script starts. */
import { $ } from "./dom";

/** The element ids taken at load. */
export const ELEMENT_IDS = [
  "win", "lib", "canvas", "stage", "outline", "toast", "live", "docTitle", "docMeta", "tabstrip", "inspBody",
  "paletteOverlay", "palSearch", "palList", "settingsMenu", "colorMenu", "ctxMenu", "aboutOverlay", "confirmOverlay",
  "mapSearch", "focusTitle", "nodeTools", "mapHint",
] as const;

export type ElementId = (typeof ELEMENT_IDS)[number];

/** The fixed elements by id; `stage` is the SVG drawing surface, the search fields are inputs. */
export type PageElements = Record<Exclude<ElementId, "stage" | "palSearch" | "mapSearch">, HTMLElement> & {
  stage: SVGSVGElement;
  palSearch: HTMLInputElement;
  mapSearch: HTMLInputElement;
};

/**
 * Looks every fixed element up. The skeleton is part of the page's own
 * markup, so a missing element is a build fault: it throws, naming the id.
 */
export function bindElements(): PageElements {
  const out: Record<string, Element> = {};
  for (const id of ELEMENT_IDS) {
    const el = $(id);
    if (!el) throw new Error(`The page markup has no element with id "${id}"`);
    out[id] = el;
  }
  return out as unknown as PageElements;
}
