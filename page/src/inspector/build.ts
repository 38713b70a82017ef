/**
 * The inspector body as DOM built from the records: the Properties tab in
 * its document form (the root or nothing selected) and its node form, and
 * the Help tab. Every text goes in as a text node; nothing here changes the
 * records or reads the page's state beyond what it is handed.
 */
import { isPinned } from "../model/hints";
import { descendantsOf, nodeOf } from "../model/tree";
import type { MapRecord, NodeRecord, ViewId } from "../model/types";
import { COLORS, VIEWS, VIEW_NAMES } from "../model/vocabulary";
import { formatDate, formatRelative } from "../model/dates";
import { mapFacts, oncePerRefresh } from "../model/map-facts";
import { descendantTotal, indexMap } from "../layout/tree-index";
import { MAX_TEXT_LENGTH } from "../editing/text";
import {
  HELP_NOTE,
  KEYBOARD_HELP,
  MOUSE_HELP,
  SHAPE_CHOICES,
  defaultShapeGlyph,
  nodeCount,
  shapeCaption,
  storedShape,
  swatchCaption,
  viewTooltip,
  type HelpEntry,
} from "./texts";
import { keyLabel } from "../ui/shortcuts";

const SVG_NS = "http://www.w3.org/2000/svg";

type Attrs = Record<string, string | null | undefined>;
type Child = Node | string | null | undefined | false;

/** An HTML element with attributes (null and undefined are left out) and children (strings become text nodes). */
export function h(tag: string, attrs: Attrs = {}, ...children: Child[]): HTMLElement {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) if (value !== null && value !== undefined) el.setAttribute(name, value);
  for (const child of children) if (child !== null && child !== undefined && child !== false) el.append(child);
  return el;
}

function svg(tag: string, attrs: Record<string, string | number>): SVGElement {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, String(value));
  return el;
}

/** An icon from the page's sprite ("#i-" + name). */
function iconEl(name: string, cls = "ic sm"): SVGElement {
  const root = svg("svg", { class: cls, "aria-hidden": "true" });
  root.append(svg("use", { href: `#i-${name}` }));
  return root;
}

/** A key cap. */
function kbd(key: string): HTMLElement {
  return h("kbd", {}, key);
}

/** A section: its head and its content. */
function section(title: string, ...content: Child[]): HTMLElement {
  return h("section", { class: "isec" }, h("div", { class: "isec-h" }, title), ...content);
}

function caption(text: string, id?: string): HTMLElement {
  return h("div", { class: "icap", id }, text);
}

/** What the inspector shows: the map, the node it edits and whether that is the document form. */
export interface InspectorSubject {
  map: MapRecord;
  node: NodeRecord;
  /** True when nothing or the root is the primary. */
  document: boolean;
}

/** The subject for a map and a primary id: the primary when it names a node, else the root. */
export function inspectorSubject(map: MapRecord | undefined, selected: string | null): InspectorSubject | null {
  if (!map) return null;
  const primary = nodeOf(map, selected);
  const node = primary ?? nodeOf(map, map.rootId);
  if (!node) return null;
  return { map, node, document: !primary || primary.id === map.rootId };
}

/** What the rendering needs besides the subject. */
export interface BuildContext {
  /** The drawing shown (the map's view, normalised). */
  view: ViewId;
  /** The canvas mode. */
  viewMode: "map" | "outline";
  favorite: boolean;
  now: number;
}

/** One row of the Details section: a label and its value, the value emphasised when asked. */
export function detailRow(label: string, value: string, emphasis = false): HTMLElement {
  return h("div", { class: "irow" }, h("span", { class: "irow-l" }, label), h("span", { class: emphasis ? "irow-v em" : "irow-v" }, value));
}

/** One row of the Help tab: each key in a key cap of its own, then what it does. */
export function helpRow(keys: readonly string[], label: string): HTMLElement {
  return h("div", { class: "help-row" }, h("span", { class: "help-keys" }, ...keys.map(kbd)), h("span", { class: "help-label" }, label));
}

/** The small picture of a shape choice, 24 by 22 units. */
export function shapeGlyph(id: string): SVGElement {
  const root = svg("svg", { class: "shape-glyph", viewBox: "0 0 24 22", width: 24, height: 22, "aria-hidden": "true" });
  const faint = { stroke: "currentColor", "stroke-width": 1.5, "stroke-linecap": "round", opacity: 0.45 };
  const line = { fill: "none", stroke: "currentColor", "stroke-width": 1.4 };
  switch (id) {
    case "frame":
      root.append(svg("rect", { x: 3, y: 6.5, width: 18, height: 9, rx: 4.5, ...line }));
      break;
    case "oval":
      root.append(svg("ellipse", { cx: 12, cy: 11, rx: 9, ry: 5.2, ...line }));
      break;
    case "blob":
      root.append(svg("path", { d: "M4.5 11C4.5 7.2 8 5.6 12.2 5.8 16.8 6 19.8 7.6 19.6 11.2 19.4 14.6 16.2 16.4 11.8 16.2 7.6 16 4.5 14.6 4.5 11Z", ...line }));
      break;
    case "rect":
      root.append(svg("rect", { x: 3, y: 6.5, width: 18, height: 9, rx: 1.5, ...line }));
      break;
    case "underline":
      root.append(svg("line", { x1: 7, y1: 9.5, x2: 17, y2: 9.5, ...faint }), svg("line", { x1: 2, y1: 15, x2: 22, y2: 15, ...line, "stroke-linecap": "round" }));
      break;
    default:
      root.append(svg("line", { x1: 7, y1: 11, x2: 17, y2: 11, ...faint }));
      break;
  }
  return root;
}

/**
 * The swatches of a node with their caption: the palette, then "inherit" for
 * any node but the root. `descendants` is counted here when not given, and
 * only when the caption names it (a stored colour).
 */
export function swatchMarkup(map: MapRecord, node: NodeRecord, descendants?: number): DocumentFragment {
  const isRoot = node.id === map.rootId;
  const stored = node.color || null;
  const grid = h("div", { class: "iswatches" });
  for (const c of COLORS) {
    const on = stored === c.hex;
    const b = h("button", { type: "button", class: on ? "swatch on" : "swatch", "data-color": c.hex, title: c.name, "aria-label": c.name, "aria-pressed": on ? "true" : "false" });
    b.style.background = c.hex;
    grid.append(b);
  }
  if (!isRoot) {
    const on = !stored;
    grid.append(
      h("button", { type: "button", class: on ? "swatch inherit on" : "swatch inherit", "data-color": "inherit", title: "Inherit from parent", "aria-label": "Inherit from parent", "aria-pressed": on ? "true" : "false" }),
    );
  }
  const frag = document.createDocumentFragment();
  const count = stored ? (descendants ?? descendantsOf(node.id, map).length) : 0;
  frag.append(grid, caption(swatchCaption(stored, isRoot, count)));
  return frag;
}

/** The shape choices of a node with their caption; the Default choice pictures the drawing's default. */
export function shapeMarkup(map: MapRecord, node: NodeRecord, view: ViewId): DocumentFragment {
  const isRoot = node.id === map.rootId;
  const stored = storedShape(node.shape);
  const group = h("div", { class: "ishapes", role: "radiogroup", "aria-label": isRoot ? "Centre shape" : "Node shape" });
  for (const choice of SHAPE_CHOICES) {
    const on = (stored ?? "") === choice.id;
    group.append(
      h(
        "button",
        { type: "button", class: on ? "shape-opt on" : "shape-opt", role: "radio", "aria-checked": on ? "true" : "false", "data-shape": choice.id, title: choice.name },
        shapeGlyph(choice.id || defaultShapeGlyph(isRoot, view)),
        h("span", {}, choice.name),
      ),
    );
  }
  const frag = document.createDocumentFragment();
  frag.append(group, caption(shapeCaption(stored, isRoot)));
  return frag;
}

/** The title field with its counter inside `titleWrap`. */
function titleField(value: string, label: string): HTMLElement {
  const input = h("input", { id: "inspTitle", class: "in", type: "text", maxlength: String(MAX_TEXT_LENGTH), "aria-label": label, autocomplete: "off", spellcheck: "false" }) as HTMLInputElement;
  input.value = value;
  return h("div", { id: "titleWrap", class: "title-wrap" }, input, h("span", { id: "titleCount", class: "title-count", "aria-live": "polite" }));
}

function noteField(value: string, label: string): HTMLElement {
  const area = h("textarea", { id: "inspNote", class: "in", placeholder: "Add a note…", "aria-label": label, rows: "4" }) as HTMLTextAreaElement;
  area.value = value;
  return area;
}

/** A radio button of a pair. */
function radio(attr: string, value: string, on: boolean, ...content: Child[]): HTMLElement {
  return h("button", { type: "button", role: "radio", class: on ? "on" : null, "aria-checked": on ? "true" : "false", [attr]: value }, ...content);
}

/** An action button with its key cap. */
function actionButton(arrange: "map" | "branch", label: string, keys: string): HTMLElement {
  return h("button", { type: "button", class: "ibtn", "data-arrange": arrange }, iconEl("arrange"), h("span", {}, label), kbd(keys));
}

function documentForm(s: InspectorSubject, ctx: BuildContext): DocumentFragment {
  const { map, node } = s;
  const facts = mapFacts(map);
  const count = facts.count;
  const viewName = VIEW_NAMES[ctx.view];
  const frag = document.createDocumentFragment();
  frag.append(
    section("Document", titleField(map.name, "Map title"), caption(`${nodeCount(count)} in this map`)),
    section("Cover accent", swatchMarkup(map, node)),
    section("Centre shape", shapeMarkup(map, node, ctx.view)),
    section("Note", noteField(node.note ?? "", "Document note")),
    h(
      "div",
      { class: "ifav" },
      h("span", {}, "Favorite"),
      h("button", { type: "button", role: "switch", class: ctx.favorite ? "switch on" : "switch", "aria-checked": ctx.favorite ? "true" : "false", "aria-label": "Favorite map", "data-favorite": map.id }),
    ),
    section(
      "Details",
      detailRow("Nodes", String(count), true),
      detailRow("Created", formatDate(map.created)),
      detailRow("Modified", formatRelative(map.modified, ctx.now)),
      detailRow(`Pinned in ${viewName}`, String(facts.pinned[ctx.view])),
    ),
    section(
      "View",
      h(
        "div",
        { class: "seg iseg2", role: "radiogroup", "aria-label": "Map or outline" },
        radio("data-insp-view", "map", ctx.viewMode === "map", iconEl("map"), h("span", {}, "Map")),
        radio("data-insp-view", "outline", ctx.viewMode === "outline", iconEl("outline"), h("span", {}, "Outline")),
      ),
      h(
        "div",
        { class: "seg iseg2", role: "radiogroup", "aria-label": "Map view" },
        ...VIEWS.map((v) => {
          const b = radio("data-map-view", v, v === ctx.view, iconEl(v), h("span", {}, VIEW_NAMES[v]));
          b.title = viewTooltip(v);
          return b;
        }),
      ),
      actionButton("map", "Arrange map", keyLabel("CmdOrCtrl+Shift+L")),
      caption("Each view keeps its own positions. Arrange clears pins in this view."),
    ),
  );
  return frag;
}

function nodeForm(s: InspectorSubject, ctx: BuildContext): DocumentFragment {
  const { map, node } = s;
  const parent = nodeOf(map, node.parent);
  // The tree index the drawing was just built from answers both counts without a walk of the map.
  const idx = oncePerRefresh(map, "index", indexMap);
  const children = idx.kids.get(node.id)?.length ?? 0;
  const descendants = descendantTotal(idx, node.id);
  const pinned = isPinned(node, ctx.view);
  const frag = document.createDocumentFragment();
  frag.append(
    section("Node", titleField(node.text, "Node title"), caption(`Child of ${parent ? parent.text : "Root node"}`)),
    section("Color", swatchMarkup(map, node, descendants)),
    section("Shape", shapeMarkup(map, node, ctx.view)),
    section("Note", noteField(node.note ?? "", "Node note")),
    section(
      "Details",
      detailRow("Children", String(children), true),
      detailRow("Descendants", String(descendants)),
      detailRow(`Position in ${VIEW_NAMES[ctx.view]}`, pinned ? "Pinned" : "Automatic"),
      detailRow("Created", formatDate(node.created)),
      detailRow("Modified", formatRelative(node.modified, ctx.now)),
      (children > 0 || pinned) && actionButton("branch", "Arrange branch", keyLabel("CmdOrCtrl+Alt+L")),
    ),
    section(
      "View",
      h(
        "div",
        { class: "seg iseg2" },
        ...(["map", "outline"] as const).map((mode) => {
          const on = ctx.viewMode === mode;
          return h("button", { type: "button", class: on ? "on" : null, "aria-pressed": on ? "true" : "false", "data-insp-view": mode }, iconEl(mode), h("span", {}, mode === "map" ? "Map" : "Outline"));
        }),
      ),
    ),
  );
  return frag;
}

function helpSection(title: string, rows: readonly HelpEntry[]): HTMLElement {
  return section(title, ...rows.map((r) => helpRow(r.keys, r.label)));
}

/** The Help tab: the keyboard and mouse rows and the note about the palette. */
export function helpBody(): DocumentFragment {
  const frag = document.createDocumentFragment();
  frag.append(
    helpSection("Keyboard", KEYBOARD_HELP),
    helpSection("Mouse", MOUSE_HELP),
    h("p", { class: "help-note" }, HELP_NOTE.before, kbd(HELP_NOTE.key), HELP_NOTE.after),
  );
  return frag;
}

/** The Properties tab for a subject. */
export function propertiesBody(s: InspectorSubject, ctx: BuildContext): DocumentFragment {
  return s.document ? documentForm(s, ctx) : nodeForm(s, ctx);
}

/** The body shown without a map. */
export function noMapBody(): HTMLElement {
  return section("No map open");
}
