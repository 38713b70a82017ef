/**
 * Painting a scene as SVG: the branches layer (Classic links or Organic
 * tapered branches) and the nodes layer (each node's hit area, shape,
 * label, fold control and add button). The builders return element
 * descriptions (tag, attributes, children or text), which become markup
 * for a full paint (every id and text escaped) or are compared with what
 * is painted to update the drawing in place; every coordinate is written
 * with `f2`. `paintScene` puts them into the two layers.
 */
import { f2 } from "./f2";
import { esc, tag, type AttrValue } from "./markup";
import { el, nodeMarkup, type PaintedNode } from "./vnode";
import { BRANCH_SAT, drawnColour, mixHex, plateFill, plateLine, saturateHex } from "../theme/colour";
import { centreOutline } from "../layout/organic-centre";
import { exitPoint, itemsChangedSince } from "../layout/scene";
import { descendantTotal } from "../layout/tree-index";
import { LayeredMap } from "../layout/layered";
import { forkOffsets, organicFrame, organicFramePoints, organicOutline, type OrganicFrame } from "../layout/organic-path";
import type { TextGeometry } from "../layout/text";
import { IdTable } from "../model/id-table";
import type { Box, NodeMetrics, Point, Scene, SceneItem, SceneTrail, Theme } from "./layout-api";
/** Distance between an Organic branch's edge and its word. */
const ORG_GAP = 6;

/** What a paint needs besides the scene: the selection, the editor and the reveal state. */
export interface PaintInput {
  theme: Theme;
  /** Text measurement (fold badge widths). */
  text: TextGeometry;
  selected: string | null;
  selectedIds: ReadonlySet<string>;
  editingId: string | null;
  findHighlightId: string | null;
  /** Play the staggered entrance for every item. */
  reveal: boolean;
  /** Ids revealed once on this paint (added or unfolded nodes). */
  revealOnce: ReadonlySet<string>;
  /** The highlighted chain (branch groups by child id drawn "hot" and on top, every other one "dim"), or none. */
  hot?: ReadonlySet<string> | null;
  /**
   * The part of the world whose nodes and branches are painted complete (the
   * window and a margin round it); every other group is painted as a shell
   * (see `shellOf`). None paints every group complete.
   */
  near?: Box | null;
  /** The window in world coordinates: the entrance plays only for what reaches into it. None: for everything. */
  seen?: Box | null;
  /** Ids painted complete wherever they lie (branches that may reach the drawing's edges, see `drawingEdges`). */
  keep?: ReadonlySet<string> | null;
  /** False: the groups a paint would draw as shells are left out (a paint of the complete groups alone). */
  shells?: boolean;
}

/** One painted element of a layer: its key, tag and attributes, and its children. */
export interface PaintedGroup {
  /** The node id the element belongs to (the find ring has its own key). */
  key: string;
  tag: "g" | "rect";
  attrs: Record<string, AttrValue>;
  kids: PaintedNode[];
}

/** The markup of one painted element. */
export function groupMarkup(g: PaintedGroup): string {
  let inner = "";
  for (const k of g.kids) inner += nodeMarkup(k);
  return tag(g.tag, g.attrs, inner);
}

/** The markup of a whole layer. */
export function layerMarkup(groups: readonly PaintedGroup[]): string {
  let out = "";
  for (const g of groups) out += groupMarkup(g);
  return out;
}

/** The reveal step in ms for a scene of `count` items (0 when not revealing). */
export function revealStep(count: number, reveal: boolean): number {
  if (!reveal) return 0;
  return Math.min(24, Math.max(9, Math.round(620 / Math.max(1, count))));
}

/** The reveal delay in ms of the item at breadth-first index `index`. */
export function revealDelay(index: number, step: number): number {
  return Math.min(720, Math.round(index * step));
}

/** The saturated branch colour with crisp contrast, the colour itself with soft; legible on the canvas either way. */
export function branchInk(color: string, theme: Theme): string {
  return drawnColour(theme.crisp ? saturateHex(color, BRANCH_SAT) : color, theme);
}

/** Tint style texts by theme and colour: a map has few colours and every paint asks for each many times. */
const tintMemo = new Map<string, string>();
const TINT_MEMO_LIMIT = 4096;

/** The tint variables of a node drawn in `color`, as a style text. */
export function tintStyle(color: string, theme: Theme): string {
  const key = `${theme.dark ? 1 : 0}${theme.crisp ? 1 : 0}|${theme.surface}|${theme.ink}|${theme.bg}|${color}`;
  const hit = tintMemo.get(key);
  if (hit !== undefined) return hit;
  const style = tintStyleOf(color, theme);
  if (tintMemo.size >= TINT_MEMO_LIMIT) tintMemo.clear();
  tintMemo.set(key, style);
  return style;
}

function tintStyleOf(stored: string, theme: Theme): string {
  const color = drawnColour(stored, theme);
  const mix = mixHex;
  const s = theme.surface;
  const d = theme.dark;
  const vars: Array<[string, string]> = [["--t", color]];
  if (theme.crisp) {
    const vivid = saturateHex(color, BRANCH_SAT);
    vars.push(
      ["--t-strong", mix(vivid, s, d ? 0.08 : 0.1)],
      ["--t-line", mix(vivid, s, d ? 0.16 : 0.18)],
      ["--t-hover", vivid],
      ["--t-wash", mix(vivid, s, d ? 0.58 : 0.74)],
      ["--t-sel", mix(vivid, s, d ? 0.42 : 0.6)],
      ["--t-ink", mix(vivid, theme.ink, d ? 0.86 : 0.84)],
      ["--plate", plateFill(color, theme)],
      ["--plate-line", plateLine(color)],
    );
  } else {
    vars.push(
      ["--t-strong", mix(color, s, d ? 0.25 : 0.32)],
      ["--t-line", mix(color, s, d ? 0.45 : 0.6)],
      ["--t-hover", mix(color, s, 0.18)],
      ["--t-wash", mix(color, s, d ? 0.78 : 0.9)],
      ["--t-sel", mix(color, s, d ? 0.7 : 0.8)],
      ["--t-ink", mix(color, theme.ink, d ? 0.7 : 0.6)],
    );
  }
  return vars.map(([k, v]) => `${k}:${v}`).join(";");
}

/** Sets the tint variables of a node element directly (for elements built outside `paintScene`). */
export function setTint(el: Element, color: string, theme: Theme): void {
  const style = (el as SVGElement).style;
  for (const part of tintStyle(color, theme).split(";")) {
    const at = part.indexOf(":");
    style.setProperty(part.slice(0, at), part.slice(at + 1));
  }
}


/**
 * The content of every shell: one array shared by all of them, which no
 * code changes (a shell becomes complete by getting a new description).
 */
const NO_KIDS: PaintedNode[] = [];

/** Class texts by value: a map has few distinct ones, and the memo keeps one per group. */
const classMemo = new Map<string, string>();

/** `text`, or the equal text handed out before, so that groups share one string. */
function sharedClass(text: string): string {
  const hit = classMemo.get(text);
  if (hit !== undefined) return hit;
  if (classMemo.size >= TINT_MEMO_LIMIT) classMemo.clear();
  classMemo.set(text, text);
  return text;
}

/** One Classic link group. */
export function paintClassicLink(it: SceneItem, theme: Theme, cls: string, delay: number | null): PaintedGroup {
  return branchGroup(it, "classic", classicLinkKids(it), theme, cls, delay);
}

/** The path of a Classic link: from the parent's exit point to the item's anchor. */
function classicLinkKids(it: SceneItem): PaintedNode[] {
  const parent = it.parent as SceneItem;
  const s = it.side === -1 ? -1 : 1;
  const X = exitPoint(parent, s, "classic");
  const A = it.A;
  const k = Math.max(18, Math.abs(A.x - X.x) / 2);
  const d = `M${f2(X.x - 2 * s)} ${f2(X.y)}L${f2(X.x)} ${f2(X.y)}C${f2(X.x + s * k)} ${f2(X.y)} ${f2(A.x - s * k)} ${f2(A.y)} ${f2(A.x)} ${f2(A.y)}`;
  return [el("path", { class: "c-link", d })];
}

/** A branch group of either drawing around its painted paths. */
function branchGroup(it: SceneItem, view: "classic" | "organic", kids: PaintedNode[], theme: Theme, cls: string, delay: number | null): PaintedGroup {
  const organic = view === "organic";
  const [b, bd] = branchColours(it.m.color, theme, organic ? (theme.crisp ? 0.32 : 0.55) : theme.crisp ? 0.34 : 0.58);
  return { key: it.id, tag: "g", attrs: { class: sharedClass(`branch v-${view}${cls}`), "data-child": it.id, style: branchStyle(b, bd, delay) }, kids };
}

/** A branch group without its paths or colours (see `sceneMarkup`). */
function branchShell(it: SceneItem, view: "classic" | "organic", cls: string): PaintedGroup {
  return { key: it.id, tag: "g", attrs: { class: sharedClass(`branch v-${view}${cls}`), "data-child": it.id }, kids: NO_KIDS };
}

const branchMemo = new Map<string, [string, string]>();

/** A branch's ink and dimmed ink (mixed toward the background by `dim`), kept per theme and colour. */
function branchColours(color: string, theme: Theme, dim: number): [string, string] {
  const key = `${theme.crisp ? 1 : 0}|${theme.bg}|${dim}|${color}`;
  let hit = branchMemo.get(key);
  if (!hit) {
    const b = branchInk(color, theme);
    hit = [b, mixHex(b, theme.bg, dim)];
    if (branchMemo.size >= TINT_MEMO_LIMIT) branchMemo.clear();
    branchMemo.set(key, hit);
  }
  return hit;
}

function branchStyle(b: string, bd: string, delay: number | null): string {
  return `--b:${b};--bd:${bd}` + (delay === null ? "" : `;animation-delay:${delay}ms`);
}

/** Outlines by node id with the geometry they were drawn from, for the branches painted complete. */
const outlineMemo = new Map<string, { key: string; d: string }>();

/**
 * The branch outline of an item, reused while everything it is drawn from
 * is unchanged: repaints that move nothing (selection, hover, renames of
 * other nodes) then skip the sampling of every branch.
 */
function outlineOf(it: SceneItem, frame: OrganicFrame): string {
  const e = it.e ?? { x: 0, y: 0 };
  const key = [
    frame.S.x, frame.S.y, frame.c1.x, frame.c1.y, frame.c2.x, frame.c2.y, frame.Q.x, frame.Q.y, frame.len, frame.lead,
    frame.leadDir.x, frame.leadDir.y, it.A.x, it.A.y, e.x, e.y, it.m.runLen ?? 0, it.r0 ?? 0, it.rEnd ?? 0, it.taper ?? 1,
    it.m.boxed ? 1 : 0, it.kids > 0 ? 1 : 0,
  ].join(",");
  const hit = outlineMemo.get(it.id);
  if (hit && hit.key === key) return hit.d;
  const d = organicOutline(it, frame);
  outlineMemo.set(it.id, { key, d });
  return d;
}

/** Forgets the outlines of every branch not painted complete in `painted`. */
function dropOutlinesBut(painted: IdTable<{ kids: PaintedNode[] | null }>): void {
  for (const id of outlineMemo.keys()) if (!painted.get(id)?.kids) outlineMemo.delete(id);
}

/** An Organic branch's parts: the filled outline and the bend handle along its centre line. */
function organicBranchKids(it: SceneItem, frame: OrganicFrame): PaintedNode[] {
  const { S, c1, c2, Q } = frame;
  const hit = `M${f2(S.x)} ${f2(S.y)}C${f2(c1.x)} ${f2(c1.y)} ${f2(c2.x)} ${f2(c2.y)} ${f2(Q.x)} ${f2(Q.y)}`;
  return [el("path", { class: "o-branch", d: outlineOf(it, frame) }), el("path", { class: "o-hit", d: hit, "data-bend": it.id })];
}

/** A node's shape centred at (cx, cy) relative to its anchor, appended to `out`. */
export function paintBoxShape(out: PaintedNode[], m: NodeMetrics, cx: number, cy: number, cls: string, organicRoot: boolean): void {
  const shape = m.shape;
  if (shape === "blob") {
    out.push(el("path", { class: `${cls} o-centre`, d: centreOutline(m, cx, cy) }));
    return;
  }
  if (organicRoot && (shape === "none" || shape === "underline")) {
    const outline = centreOutline(m, cx, cy);
    out.push(el("path", { class: "o-underlay", d: outline }), el("path", { class: "sel-chip", d: outline }));
    if (shape === "underline") out.push(hline("c-underline", cx - m.tw / 2 - 2, cy + m.th / 2 + 4, cx + m.tw / 2 + 2));
    return;
  }
  if (shape === "oval") {
    out.push(el("ellipse", { class: cls, cx: f2(cx), cy: f2(cy), rx: f2(m.w / 2), ry: f2(m.h / 2) }));
    return;
  }
  if (shape === "frame" || shape === "rect") {
    out.push(el("rect", { class: cls, x: f2(cx - m.w / 2), y: f2(cy - m.h / 2), width: f2(m.w), height: f2(m.h), rx: f2(m.r) }));
    return;
  }
  out.push(el("rect", { class: "sel-chip", x: f2(cx - m.w / 2), y: f2(cy - m.h / 2), width: f2(m.w), height: f2(m.h), rx: "7" }));
  if (shape === "underline") out.push(hline("c-underline", cx - m.w / 2 + 4, cy + m.th / 2 + 4, cx + m.w / 2 - 4));
}

function hline(cls: string, x1: number, y: number, x2: number): PaintedNode {
  return el("path", { class: cls, d: `M${f2(x1)} ${f2(y)}H${f2(x2)}` });
}

/** A card label: one line at (x, y), several as spans around y. */
export function cardText(lines: readonly string[], x: number, y: number, lh: number, m: NodeMetrics, extra: string): PaintedNode {
  const font = { "font-size": `${m.size}px`, "font-weight": m.weight, "font-family": m.family };
  const base = { class: `node-label${extra ? " " + extra : ""}`, "text-anchor": "middle", "dominant-baseline": "central", ...font };
  if (lines.length <= 1) return el("text", { ...base, x: f2(x), y: f2(y) }, lines[0] ?? "");
  const top = y - ((lines.length - 1) * lh) / 2;
  return el("text", base, lines.map((line, i) => el("tspan", { x: f2(x), y: f2(top + i * lh) }, line)));
}

/** The add button centred at (x, y). */
export function plusButton(x: number, y: number, id: string): PaintedNode {
  return el("g", { class: "n-plus", transform: `translate(${f2(x)} ${f2(y)})`, "data-add": id }, [
    el("circle", { class: "n-plus-hit", r: "15", fill: "transparent" }),
    el("circle", { class: "n-plus-bg", r: "9" }),
    el("path", { class: "n-plus-ico", d: "M-3.5 0H3.5M0 -3.5V3.5" }),
  ]);
}

/** The width of a fold control: a badge wide enough for the count when folded, a 14 px dot when open. */
export function foldWidth(folded: boolean, count: number, text: TextGeometry): number {
  return folded ? Math.max(18, text.textWidth(String(count), 10, 650) + 10) : 14;
}

/** The fold control at (x, y), growing away from the node along dirX. */
export function foldControl(x: number, y: number, dirX: number, folded: boolean, count: number, id: string, text: TextGeometry): PaintedNode {
  const w = foldWidth(folded, count, text);
  const hit = el("circle", { class: "fold-hit", r: "12", fill: "transparent" });
  const kids = folded
    ? [
        hit,
        el("rect", { class: "n-fold-bg", x: f2(-w / 2), y: "-8", width: f2(w), height: "16", rx: "8" }),
        el("text", { class: "n-fold-txt", x: "0", y: "0.5", "text-anchor": "middle", "dominant-baseline": "central" }, String(count)),
      ]
    : [hit, el("circle", { class: "n-fold-bg", r: "7" }), el("path", { class: "n-fold-ico", d: "M-3 0H3" })];
  return el("g", { class: `n-fold ${folded ? "closed" : "open"}`, "data-fold": id, transform: `translate(${f2(x + (dirX * w) / 2)} ${f2(y)})` }, kids);
}

/** Number of all descendants of `id` in the scene's tree index (folded ones included). */
function descendantCount(scene: Scene, id: string): number {
  return descendantTotal(scene.idx, id);
}

/** Position of an item among its visible siblings (1-based) and their number. */
function siblingPlace(scene: Scene, it: SceneItem): { pos: number; size: number } {
  if (!it.parent) return { pos: 1, size: 1 };
  const kids = scene.idx.kids.get(it.parent.id) ?? [];
  let size = 0;
  let pos = 1;
  for (const k of kids) {
    if (!scene.idx.vis.has(k.id)) continue;
    size++;
    if (k.id === it.id) pos = size;
  }
  return { pos, size: Math.max(1, size) };
}

/** What a node group reads of the scene besides its item: its children, fold count and place among its siblings. */
interface NodeFacts {
  allKids: number;
  count: number;
  place: { pos: number; size: number };
}

function nodeFacts(it: SceneItem, scene: Scene, into?: NodeFacts): NodeFacts {
  const allKids = scene.idx.kids.get(it.id)?.length ?? 0;
  const folded = !!scene.map.nodes[it.id]?.folded;
  const count = folded && allKids > 0 ? descendantCount(scene, it.id) : 0;
  if (!into) return { allKids, count, place: siblingPlace(scene, it) };
  into.allKids = allKids;
  into.count = count;
  placeInto(into.place, scene, it);
  return into;
}

/** `siblingPlace` written into `out`. */
function placeInto(out: { pos: number; size: number }, scene: Scene, it: SceneItem): void {
  out.pos = 1;
  out.size = 1;
  if (!it.parent) return;
  const kids = scene.idx.kids.get(it.parent.id);
  if (!kids) return;
  const vis = scene.idx.vis;
  let size = 0;
  for (const k of kids) {
    if (!vis.has(k.id)) continue;
    size++;
    if (k.id === it.id) out.pos = size;
  }
  out.size = Math.max(1, size);
}

/**
 * One node group. `cls` holds the extra classes (" reveal"); `delay` the
 * reveal delay. Without `bodies` (a shell, see `sceneMarkup`) the group has
 * no content and no tint variables: only its classes, id, accessible
 * facts and place.
 */
export function paintNode(
  it: SceneItem,
  scene: Scene,
  input: PaintInput,
  cls: string,
  delay: number | null,
  facts = nodeFacts(it, scene),
  bodies: { before?: IdTable<BodyMemo>; next: IdTable<BodyMemo> } | null = { next: new IdTable() },
): PaintedGroup {
  const { theme } = input;
  const m = it.m;
  const view = scene.view;
  const node = scene.map.nodes[it.id];
  const isRoot = !it.parent;
  const boxed = isRoot || m.boxed;
  const { allKids, count, place } = facts;
  const folded = !!node?.folded;
  const depth = Math.min(m.depth, 3);

  let classes = `node v-${view} d${depth}`;
  if (isRoot) classes += " is-root";
  classes += boxed ? ` boxed shape-${m.shape}` : " word";
  if (input.selectedIds.has(it.id)) classes += " selected";
  if (input.editingId === it.id) classes += " is-editing";
  classes += cls;

  const attrs: Record<string, AttrValue> = {
    class: sharedClass(classes),
    "data-id": it.id,
    role: "treeitem",
    "aria-label": node ? node.text : "",
    "aria-level": m.depth + 1,
    "aria-setsize": place.size,
    "aria-posinset": place.pos,
    "aria-selected": input.selected === it.id ? "true" : "false",
    tabindex: "-1",
    "aria-expanded": allKids > 0 ? (folded ? "false" : "true") : null,
    transform: `translate(${f2(it.A.x)} ${f2(it.A.y)})`,
  };
  if (!bodies) return { key: it.id, tag: "g", attrs, kids: NO_KIDS };

  const color = drawnColour(m.color, theme);
  let style = tintStyle(color, theme);
  const mix = mixHex;
  if (view === "organic" && isRoot) {
    if (theme.crisp) style += `;--paper-shape:${plateFill(color, theme)};--paper-line:${plateLine(color)}`;
    else style += `;--paper-shape:${mix(theme.bg, theme.ink, theme.dark ? 0.085 : 0.045)};--paper-line:${mix(theme.bg, theme.ink, theme.dark ? 0.17 : 0.12)}`;
    style += `;--paper-under:${mix(theme.bg, theme.ink, theme.dark ? 0.045 : 0.022)}`;
  } else if (view === "organic" && !boxed) {
    const w = theme.crisp ? saturateHex(color, BRANCH_SAT) : color;
    const t = theme.crisp ? (m.depth <= 1 ? 0.2 : 0.32) : m.depth <= 1 ? 0.34 : 0.55;
    style += `;--word:${mix(w, theme.ink, t)}`;
  }

  const bodyInputs = nodeBodyInputs(it, view, input, facts, folded, delay);
  const lastBody = bodies.before?.get(it.id);
  const kids = lastBody && sameList(lastBody.inputs, bodyInputs)
    ? lastBody.kids
    : [el("g", { class: "node-body", style: delay === null ? null : `animation-delay:${delay}ms` }, nodeBody(it, view, input, facts, folded))];
  bodies.next.set(it.id, { inputs: bodyInputs, kids });
  attrs.style = style;
  return { key: it.id, tag: "g", attrs, kids };
}

/**
 * Everything a node's body is drawn from: its shape, label and controls sit
 * relative to its anchor, so a node that only moved keeps its body.
 */
function nodeBodyInputs(it: SceneItem, view: string, input: PaintInput, facts: NodeFacts, folded: boolean, delay: number | null): unknown[] {
  const A = it.A;
  const out: unknown[] = [view, it.m, !it.parent, it.side, it.id, input.text, facts.allKids, facts.count, folded, delay, it.C.x - A.x, it.C.y - A.y, it.rLabel];
  if (!it.parent) out.push(input.selectedIds.has(it.id) || input.selected === it.id);
  if (it.label) out.push(it.label.x - A.x, it.label.y - A.y, it.label.angle);
  if (it.T) out.push(it.T.x - A.x, it.T.y - A.y);
  if (it.e) out.push(it.e.x, it.e.y);
  return out;
}

/** The shapes, label and controls of a node, relative to its anchor. */
function nodeBody(it: SceneItem, view: string, input: PaintInput, facts: NodeFacts, folded: boolean): PaintedNode[] {
  const m = it.m;
  const isRoot = !it.parent;
  const boxed = isRoot || m.boxed;
  const { allKids, count } = facts;
  const body: PaintedNode[] = [];
  if (boxed) {
    const cx = it.C.x - it.A.x;
    const cy = it.C.y - it.A.y;
    body.push(el("rect", {
      class: "node-hit",
      x: f2(cx - m.w / 2 - 5),
      y: f2(cy - m.h / 2 - 5),
      width: f2(m.w + 10),
      height: f2(m.h + 10),
      rx: f2(Math.min(m.r + 5, (m.h + 10) / 2)),
      fill: "transparent",
    }));
    paintBoxShape(body, m, cx, cy, "c-shape", view === "organic" && isRoot);
    body.push(cardText(m.lines, cx, cy, m.lh, m, "c-text"));
    if (isRoot) {
      if ((input.selectedIds.has(it.id) || input.selected === it.id) && m.shape !== "underline") {
        body.push(hline("sel-underline", cx - m.tw / 2 + 2, cy + m.th / 2 + 4, cx + m.tw / 2 - 2));
      }
      const by = cy + m.h / 2 + 15;
      body.push(allKids > 0 && folded ? foldControl(cx, by, 0, true, count, it.id, input.text) : plusButton(cx, by, it.id));
    } else {
      const side = it.side === -1 ? -1 : 1;
      const ex = cx + (side * m.w) / 2;
      const ey = cy + (view === "classic" ? m.portDy : 0);
      if (allKids > 0) body.push(foldControl(ex + 2 * side, ey, side, folded, count, it.id, input.text));
      body.push(plusButton(ex + side * (allKids > 0 ? 34 : 16), ey, it.id));
    }
  } else {
    const label = it.label as NonNullable<SceneItem["label"]>;
    const L = { x: label.x - it.A.x, y: label.y - it.A.y };
    const rot = `rotate(${f2(label.angle)} ${f2(L.x)} ${f2(L.y)})`;
    const ascent = m.ascent ?? 0.76 * m.size;
    const descent = m.descent ?? 0.24 * m.size;
    const rLabel = it.rLabel ?? 0;
    body.push(el("rect", {
      class: "node-hit",
      x: f2(L.x - m.tw / 2 - 8),
      y: f2(L.y - ascent - 6),
      width: f2(m.tw + 16),
      height: f2(ascent + (rLabel + ORG_GAP) + rLabel + 10),
      rx: "8",
      fill: "transparent",
      transform: rot,
    }));
    body.push(el("rect", { class: "sel-chip", x: f2(L.x - m.tw / 2 - 6), y: f2(L.y - ascent - 3), width: f2(m.tw + 12), height: f2(ascent + descent + 6), rx: "7", transform: rot }));
    body.push(el(
      "text",
      { class: "node-label o-word", x: f2(L.x), y: f2(L.y), "text-anchor": "middle", "font-size": `${m.size}px`, "font-weight": m.weight, "font-family": m.family, transform: rot },
      m.lines[0] ?? "",
    ));
    const T = it.T as Point;
    const e = it.e as Point;
    const tx = T.x - it.A.x;
    const ty = T.y - it.A.y;
    if (allKids > 0) body.push(foldControl(tx + 3 * e.x, ty + 3 * e.y, e.x >= 0 ? 1 : -1, folded, count, it.id, input.text));
    const reach = allKids > 0 ? 34 : 14;
    body.push(plusButton(tx + reach * e.x, ty + reach * e.y, it.id));
  }

  return body;
}

/**
 * What the previous paint made, handed to the next one (see `sceneMarkup`):
 * by node id, each group with everything it was painted from. Scene items
 * that did not change are the same objects in the next scene (also under a
 * rebuilt parent that reads the same to them), so a group
 * whose item and every other input are as last time is the same
 * description object, which the layer update then passes over without
 * comparing its attributes.
 */
export interface PaintMemo {
  nodes: IdTable<NodeMemo>;
  /** Bodies of the nodes painted complete. */
  bodies: IdTable<BodyMemo>;
  branches: IdTable<BranchMemo>;
  /** Reach boxes (see `itemReach`). */
  reach: IdTable<ReachMemo>;
  last: LastPaint | null;
  /**
   * Node shells a drag step moved without writing them (see `sceneMarkup`): their groups
   * still stand where the last paint that drew them put them. The next paint that is not
   * a drag step draws them again.
   */
  stale: Set<string>;
  /** The groups of the last paint, the find ring left out, and where each item's groups stand there. */
  out: { branches: PaintedGroup[]; nodes: PaintedGroup[]; branchOrder: string[]; slots: Slots | null } | null;
  /**
   * The fork offsets of every item of `scene` that `drawingEdges` worked out, for the paint of
   * that very scene that follows it (a fit's paint); the next paint drops them.
   */
  forks: { scene: Scene; offsets: IdTable<number> } | null;
}

/** By item, its place in the scene's order and where its groups stand in a paint's layers (-1: none). */
type Slots = IdTable<{ place: number; branch: number; node: number }>;

/**
 * The places of the last paint's groups, found once for the drag steps that follow it:
 * a drag step keeps the scene's order, the drawing order and every group (a shell at least),
 * so each item's groups stand where they stood. Null when the last paint left groups out.
 */
function slotsOf(store: PaintMemo, scene: Scene): Slots | null {
  const out = store.out;
  if (!out) return null;
  if (out.slots) return out.slots;
  const order = scene.order;
  if (out.nodes.length !== order.length || out.branches.length !== order.length - 1) return null;
  const slots: Slots = new IdTable();
  for (let i = 0; i < order.length; i++) slots.set(order[i], { place: i, branch: -1, node: -1 });
  for (let k = 0; k < out.branches.length; k++) {
    const at = slots.get(out.branches[k].key);
    if (!at) return null;
    at.branch = k;
  }
  for (let k = 0; k < out.nodes.length; k++) {
    const at = slots.get(out.nodes[k].key);
    if (!at) return null;
    at.node = k;
  }
  return (out.slots = slots);
}

/** A node's body with what it was drawn from. */
interface BodyMemo {
  inputs: unknown[];
  kids: PaintedNode[];
}

/** A node group with what it was painted from besides the paint's own inputs. */
interface NodeMemo {
  item: SceneItem;
  paint: PaintKey;
  cls: string;
  delay: number | null;
  full: boolean;
  highlighted: boolean;
  primary: boolean;
  editing: boolean;
  text: string | undefined;
  folded: boolean;
  allKids: number;
  count: number;
  pos: number;
  size: number;
  group: PaintedGroup;
}

/** A branch group with what it was painted from; a branch painted as a shell keeps no paths. */
interface BranchMemo {
  item: SceneItem;
  view: string;
  fork: number;
  theme: Theme;
  cls: string;
  delay: number | null;
  full: boolean;
  kids: PaintedNode[] | null;
  group: PaintedGroup;
}

/** A reach box (see `itemReach`) with what it was made from. */
interface ReachMemo extends Box {
  item: SceneItem;
  view: string;
  fork: number;
}

/** The inputs every node group of one paint shares. */
interface PaintKey {
  view: string;
  theme: Theme;
  text: TextGeometry;
}

export function createPaintMemo(): PaintMemo {
  return { nodes: new IdTable(), bodies: new IdTable(), branches: new IdTable(), reach: new IdTable(), last: null, stale: new Set(), out: null, forks: null };
}

function sameList(a: readonly unknown[] | undefined, b: readonly unknown[]): boolean {
  if (!a || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

/** Items of the scene in breadth-first order. */
function itemsInOrder(scene: Scene): SceneItem[] {
  const out: SceneItem[] = [];
  for (const id of scene.order) {
    const it = scene.info.get(id);
    if (it) out.push(it);
  }
  return out;
}

/** Indexes into `items` by depth, deepest first; equal depths keep the order of `items`. */
function deepestFirst(items: readonly SceneItem[]): number[] {
  return deepestFirstOf(items.map((it) => Math.max(0, it.m.depth)));
}

/** Indexes into `levels` (depths, 0 at least) by level, deepest first; equal levels keep their order. */
function deepestFirstOf(levels: readonly number[]): number[] {
  let deepest = 0;
  for (const level of levels) if (level > deepest) deepest = level;
  // Counted by depth, then each depth's items in their order: a stable sort in one pass.
  const starts = new Array<number>(deepest + 2).fill(0);
  for (const level of levels) starts[deepest - level + 1]++;
  for (let d = 1; d < starts.length; d++) starts[d] += starts[d - 1];
  const out = new Array<number>(levels.length);
  for (let i = 0; i < levels.length; i++) out[starts[deepest - levels[i]]++] = i;
  return out;
}

/**
 * A walk along a list of the last paint's groups: `take(key)` gives the group of `key` when it
 * stands where the walk has come to, passing the groups `passes` says to pass (changed or gone
 * items), and moves on behind it; else undefined, and the walk stays where it is. Each group
 * of the list is the one its item's memo entry holds, unless that item changed since.
 */
function listWalk(list: readonly PaintedGroup[], passes: (key: string) => boolean): { take(key: string): PaintedGroup | undefined } {
  let at = 0;
  return {
    take(key) {
      while (at < list.length && list[at]!.key !== key && passes(list[at]!.key)) at++;
      if (at < list.length && list[at]!.key === key) return list[at++];
      return undefined;
    },
  };
}

/** The painted groups of both layers, and the branch ids in drawing order without a highlight. */
export interface LayerGroups {
  branches: PaintedGroup[];
  nodes: PaintedGroup[];
  branchOrder: string[];
  /** The items this paint gave the entrance mark (of those it painted anew). */
  revealed: string[];
}

/**
 * Whether two items have everything their painted shapes are drawn from in
 * common: the very same item, or one that shares these objects with it.
 */
function sameShape(a: SceneItem, b: SceneItem): boolean {
  if (a === b) return true;
  const same = Object.is;
  return (
    a.m === b.m && a.A === b.A && a.C === b.C && a.box === b.box && a.S0 === b.S0 && a.e === b.e && a.T === b.T && a.label === b.label &&
    same(a.kids, b.kids) && same(a.side, b.side) && same(a.bend, b.bend) && same(a.r0, b.r0) && same(a.rEnd, b.rEnd) &&
    same(a.taper, b.taper) && same(a.rLabel, b.rLabel) && !a.parent === !b.parent
  );
}

/** Drops the entries of ids without an item in `scene` (nodes gone, folded away or hidden). */
function forgetAllBut(memo: IdTable<unknown>, scene: Scene): void {
  for (const id of memo.keys()) if (!scene.info.has(id)) memo.delete(id);
}

/**
 * How far a node's controls (add button, fold badge, hit areas) and a
 * branch's width may reach beyond the boxes and points they are drawn
 * from, with room to spare.
 */
const REACH = 80;

/**
 * A box holding everything an item's node group and branch group paint:
 * its box and its branch (see `branchHull`), with `REACH` round them; kept
 * in `memo` while the item keeps its shape.
 */
export function itemReach(it: SceneItem, view: string, fork: number, memo: IdTable<ReachMemo> | null): Box {
  const hit = memo?.get(it.id);
  if (hit && hit.view === view && hit.fork === fork && sameShape(hit.item, it)) {
    hit.item = it;
    return hit;
  }
  return reachOf(it, view, fork, it.parent ? branchHull(it, view, fork) : null, memo);
}

/** The reach box of `it` (see `itemReach`) from its branch's hull (null for the root), learnt by `memo`. */
function reachOf(it: SceneItem, view: string, fork: number, hull: Box | null, memo: IdTable<ReachMemo> | null): ReachMemo {
  const e: Extent = { x0: it.box.x, y0: it.box.y, x1: it.box.x + it.box.w, y1: it.box.y + it.box.h };
  if (hull) {
    grow(e, hull.x, hull.y);
    grow(e, hull.x + hull.w, hull.y + hull.h);
  }
  const box: ReachMemo = { x: e.x0 - REACH, y: e.y0 - REACH, w: e.x1 - e.x0 + 2 * REACH, h: e.y1 - e.y0 + 2 * REACH, item: it, view, fork };
  memo?.set(it.id, box);
  return box;
}

/** Whether two boxes overlap (touching counts). */
export function overlaps(a: Box, b: Box): boolean {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

/** A box being grown point by point. */
interface Extent {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

function grow(e: Extent, x: number, y: number): void {
  if (x < e.x0) e.x0 = x;
  if (x > e.x1) e.x1 = x;
  if (y < e.y0) e.y0 = y;
  if (y > e.y1) e.y1 = y;
}

/** A coordinate as the painter writes it (the number `f2` writes, without writing it). */
const r2 = (v: number) => Math.round(v * 100) / 100;

/** Grows `e` by a box of half-size (hx, hy) round (x, y), offset by (ox, oy). */
function growRound(e: Extent, ox: number, oy: number, x: number, y: number, hx: number, hy: number): void {
  grow(e, ox + x - hx, oy + y - hy);
  grow(e, ox + x + hx, oy + y + hy);
}

/** Grows `e` by a fold control painted at (x, y) along dirX (see `foldControl`), offset by (ox, oy). */
function growFold(e: Extent, ox: number, oy: number, x: number, y: number, dirX: number, folded: boolean, count: number, text: TextGeometry): void {
  const w = foldWidth(folded, count, text);
  const fx = r2(x + (dirX * w) / 2);
  const fy = r2(y);
  growRound(e, ox, oy, fx, fy, 12, 12);
  if (folded) {
    grow(e, ox + fx + r2(-w / 2), oy + fy - 8);
    grow(e, ox + fx + r2(-w / 2) + r2(w), oy + fy + 8);
  }
}

/**
 * Grows `e` by what a node group paints but for its texts (a label lies
 * inside its hit area) and its shape (inside the hit area too), in world
 * coordinates: the hit areas, underlines and controls of `nodeBody`, at
 * the coordinates it writes, without building them.
 */
function nodeInk(e: Extent, it: SceneItem, view: string, input: PaintInput, facts: NodeFacts, folded: boolean): void {
  const m = it.m;
  const isRoot = !it.parent;
  const { allKids, count } = facts;
  const ox = r2(it.A.x);
  const oy = r2(it.A.y);
  if (isRoot || m.boxed) {
    const cx = it.C.x - it.A.x;
    const cy = it.C.y - it.A.y;
    const x = r2(cx - m.w / 2 - 5);
    const y = r2(cy - m.h / 2 - 5);
    grow(e, ox + x, oy + y);
    grow(e, ox + x + r2(m.w + 10), oy + y + r2(m.h + 10));
    if (view === "organic" && isRoot && m.shape === "underline") {
      grow(e, ox + r2(cx - m.tw / 2 - 2), oy + r2(cy + m.th / 2 + 4));
      grow(e, ox + r2(cx + m.tw / 2 + 2), oy + r2(cy + m.th / 2 + 4));
    }
    if (isRoot) {
      const by = cy + m.h / 2 + 15;
      if (allKids > 0 && folded) growFold(e, ox, oy, cx, by, 0, true, count, input.text);
      else growRound(e, ox, oy, r2(cx), r2(by), 15, 15);
    } else {
      const side = it.side === -1 ? -1 : 1;
      const ex = cx + (side * m.w) / 2;
      const ey = cy + (view === "classic" ? m.portDy : 0);
      if (allKids > 0) growFold(e, ox, oy, ex + 2 * side, ey, side, folded, count, input.text);
      growRound(e, ox, oy, r2(ex + side * (allKids > 0 ? 34 : 16)), r2(ey), 15, 15);
    }
    return;
  }
  const label = it.label as NonNullable<SceneItem["label"]>;
  const L = { x: label.x - it.A.x, y: label.y - it.A.y };
  // Both rectangles turn about the label's written point.
  const lx = r2(L.x);
  const ly = r2(L.y);
  const a = (r2(label.angle) * Math.PI) / 180;
  const c = Math.cos(a);
  const sn = Math.sin(a);
  const turned = (x: number, y: number) => grow(e, ox + lx + (x - lx) * c - (y - ly) * sn, oy + ly + (x - lx) * sn + (y - ly) * c);
  const rect = (x: number, y: number, w: number, h: number) => {
    turned(x, y);
    turned(x + w, y);
    turned(x, y + h);
    turned(x + w, y + h);
  };
  const ascent = m.ascent ?? 0.76 * m.size;
  const descent = m.descent ?? 0.24 * m.size;
  const rLabel = it.rLabel ?? 0;
  rect(r2(L.x - m.tw / 2 - 8), r2(L.y - ascent - 6), r2(m.tw + 16), r2(ascent + (rLabel + ORG_GAP) + rLabel + 10));
  rect(r2(L.x - m.tw / 2 - 6), r2(L.y - ascent - 3), r2(m.tw + 12), r2(ascent + descent + 6));
  const T = it.T as Point;
  const d = it.e as Point;
  const tx = T.x - it.A.x;
  const ty = T.y - it.A.y;
  if (allKids > 0) growFold(e, ox, oy, tx + 3 * d.x, ty + 3 * d.y, d.x >= 0 ? 1 : -1, folded, count, input.text);
  const reach = allKids > 0 ? 34 : 14;
  growRound(e, ox, oy, r2(tx + reach * d.x), r2(ty + reach * d.y), 15, 15);
}

/** What a fit needs to know of the complete drawing without painting it. */
export interface DrawingEdges {
  /** The box of every node group's painted geometry but for texts, or null without nodes. */
  nodes: Box | null;
  /** Branches that may reach outside that box: painted complete, the drawing's own box measures them. */
  branches: Set<string>;
}

/**
 * The box of the complete drawing, as far as it can be told from the scene:
 * every node's geometry (see `nodeInk`), and the branches whose points,
 * widened by their width, reach outside it. The box of those branches
 * painted and the node box together are the complete drawing's box.
 *
 * With `memo` (the memo of the paint about to draw `scene` for the camera
 * this box gives), the hulls and fork offsets worked out here are kept for
 * that paint: each item's reach box (see `itemReach`), and the offsets.
 */
export function drawingEdges(scene: Scene, input: PaintInput, memo?: PaintMemo): DrawingEdges {
  const e: Extent = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  // One record of facts for every node in turn: `nodeInk` keeps none of it.
  const scratch: NodeFacts = { allKids: 0, count: 0, place: { pos: 1, size: 1 } };
  for (const it of scene.info.values()) nodeInk(e, it, scene.view, input, nodeFacts(it, scene, scratch), !!scene.map.nodes[it.id]?.folded);
  const nodes = e.x0 <= e.x1 ? { x: e.x0, y: e.y0, w: e.x1 - e.x0, h: e.y1 - e.y0 } : null;
  const branches = new Set<string>();
  const view = scene.view;
  const forks = view === "organic" ? forkOffsets(scene) : null;
  const reach = memo ? memo.reach : null;
  for (const it of scene.info.values()) {
    if (!it.parent) {
      if (reach) reachOf(it, view, 0, null, reach);
      continue;
    }
    const fork = forks?.get(it.id) ?? 0;
    const b = branchHull(it, view, fork);
    if (reach) reachOf(it, view, fork, b, reach);
    if (!nodes || b.x < nodes.x || b.y < nodes.y || b.x + b.w > nodes.x + nodes.w || b.y + b.h > nodes.y + nodes.h) branches.add(it.id);
  }
  if (memo) memo.forks = forks ? { scene, offsets: forks } : null;
  return { nodes, branches };
}

/** The extent `growHull` grows: one function for every branch, so a hull makes no closure. */
let hull: Extent = { x0: 0, y0: 0, x1: 0, y1: 0 };
const growHull = (x: number, y: number): void => grow(hull, x, y);

/**
 * A box round every point an item's branch is drawn through (its curve's
 * control points, the lead back into its parent's branch, its word's run),
 * widened by the branch's width: a curve lies inside its control points.
 */
function branchHull(it: SceneItem, view: string, fork: number): Box {
  const e: Extent = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  const parent = it.parent as SceneItem;
  let pad = 2;
  if (view === "organic") {
    hull = e;
    organicFramePoints(it, fork, growHull);
    if (it.T) grow(e, it.T.x, it.T.y);
    pad += Math.max(it.r0 ?? 0, it.rEnd ?? 0);
  } else {
    const s = it.side === -1 ? -1 : 1;
    const X = exitPoint(parent, s, "classic");
    const k = Math.max(18, Math.abs(it.A.x - X.x) / 2);
    grow(e, X.x - 2 * s, X.y);
    grow(e, X.x + s * k, X.y);
    grow(e, it.A.x - s * k, it.A.y);
    grow(e, it.A.x, it.A.y);
  }
  return { x: e.x0 - pad, y: e.y0 - pad, w: e.x1 - e.x0 + 2 * pad, h: e.y1 - e.y0 + 2 * pad };
}

/** Whether two optional boxes are equal. */
function sameBox(a: Box | null | undefined, b: Box | null | undefined): boolean {
  if (!a || !b) return !a === !b;
  return a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
}

function sameSet(a: ReadonlySet<string> | null | undefined, b: ReadonlySet<string> | null | undefined): boolean {
  const n = a ? a.size : 0;
  if (n !== (b ? b.size : 0)) return false;
  if (n) for (const id of a!) if (!b!.has(id)) return false;
  return true;
}

/**
 * Whether a paint with `b` draws every item as a paint with `a` would, but
 * for the items' own changes: the same theme, selection, editor, window,
 * highlight and kept set, and no entrance in either.
 */
function samePaintInputs(a: PaintInput, b: PaintInput): boolean {
  return (
    a.theme === b.theme && a.text === b.text && a.selected === b.selected && sameSet(a.selectedIds, b.selectedIds) &&
    a.editingId === b.editingId && a.findHighlightId === b.findHighlightId && !a.reveal && !b.reveal &&
    !a.revealOnce.size && !b.revealOnce.size && sameSet(a.hot, b.hot) && sameBox(a.near, b.near) && sameBox(a.seen, b.seen) &&
    sameSet(a.keep, b.keep) &&
    // A paint without shells left groups out of the memo.
    a.shells !== false && b.shells !== false
  );
}

/**
 * Whether a paint with `b` draws every item whose own inputs are as in a paint with `a` the
 * same: `samePaintInputs` but for the selection, the editor and the entrance of single
 * items, which reach only the items they name. Without a staggered entrance the window
 * (`seen`) decides only whether those single items' entrance plays.
 */
function sameLook(a: PaintInput, b: PaintInput): boolean {
  return (
    a.theme === b.theme && a.text === b.text && !a.reveal && !b.reveal && sameSet(a.hot, b.hot) && sameBox(a.near, b.near) &&
    sameSet(a.keep, b.keep) && a.shells !== false && b.shells !== false
  );
}

/**
 * The items whose groups may differ from the last paint into `store` (see `sameLook` for
 * the rest): every item that is not the very item painted last time (a node whose shown
 * children changed in number has a new item), whose own or parent's children list is not
 * the very list of the last paint's tree index (the index keeps the lists of parents
 * whose children did not change; the lists give the controls and the place among
 * siblings), every folded item with children (its badge counts everything below it), and
 * the items the selection, the editor and the entrance named then or name now. Null when
 * so many changed that looking at every item costs less. When the scene's trail tells which
 * items may differ from those of the last paint's scene (see `itemsChangedSince`), only those,
 * the items with children not shown and the children of changed lists are looked at.
 * Adds to `gone` the ids the memo holds that left a changed children list, with what the
 * memo holds below them, and have no item in `scene` (a deleted subtree).
 */
function changedItems(scene: Scene, store: PaintMemo, was: LastPaint, input: PaintInput, trailHolds: boolean, gone: string[]): Set<string> | null {
  const out = new Set<string>();
  const limit = 16 + (scene.order.length >> 2);
  const told = trailHolds ? itemsChangedSince(was.trail, scene) : null;
  const kids = scene.idx.kids;
  const wasKids = was.idx.kids;
  const moved = new Set<string>();
  if (kids !== wasKids) {
    const apart = LayeredMap.keysApart(kids, wasKids);
    if (apart) {
      for (const p of apart) if (kids.get(p) !== wasKids.get(p)) moved.add(p);
    } else {
      for (const [p, list] of kids) if (wasKids.get(p) !== list) moved.add(p);
      for (const p of wasKids.keys()) if (!kids.has(p)) moved.add(p);
    }
  }
  const nodes = store.nodes;
  const taken = new Set<string>();
  const take = (id: string) => {
    if (scene.info.has(id) || !nodes.has(id) || taken.has(id)) return;
    taken.add(id);
    gone.push(id);
  };
  for (const p of moved) {
    for (const k of wasKids.get(p) ?? []) {
      const start = gone.length;
      take(k.id);
      // Breadth first below it through the last paint's index.
      for (let i = start; i < gone.length; i++) for (const c of was.idx.kids.get(gone[i]!) ?? []) take(c.id);
    }
  }
  if (told) {
    const info = scene.info;
    for (const id of told.fresh) if (nodes.get(id)?.item !== info.get(id)) out.add(id);
    // Folded with children (fewer shown than it has): its badge counts all below it.
    for (const id of told.partial) out.add(id);
    for (const p of moved) {
      if (info.has(p)) out.add(p);
      for (const k of kids.get(p) ?? []) if (info.get(k.id)?.parent?.id === p) out.add(k.id);
    }
    if (out.size > limit) return null;
  } else {
    for (const [id, it] of scene.info) {
      if (
        nodes.get(id)?.item !== it ||
        // Folded with children (fewer shown than it has): its badge counts all below it.
        it.kids < (kids.get(id)?.length ?? 0) ||
        (moved.size && (moved.has(id) || (it.parent && moved.has(it.parent.id))))
      ) {
        out.add(id);
        if (out.size > limit) return null;
      }
    }
  }
  const named = (id: string | null) => {
    if (id !== null && scene.info.has(id)) out.add(id);
  };
  for (const a of [was.input, input]) {
    named(a.selected);
    named(a.editingId);
    for (const id of a.selectedIds) named(id);
    for (const id of a.revealOnce) named(id);
  }
  return out;
}

/**
 * Of the items a drag step changed, those whose node and branch were painted as shells with
 * the classes this paint gives them and whose reach surely misses `near`,
 * so that they stay shells; none that `keep` names (see `reachSurelyMisses`).
 */
function shellsStayingAway(
  scene: Scene,
  store: PaintMemo,
  changed: ReadonlySet<string>,
  near: Box,
  keep: ReadonlySet<string> | null,
  hot: ReadonlySet<string> | null,
): Set<string> {
  const out = new Set<string>();
  const view = scene.view;
  for (const id of changed) {
    const it = scene.info.get(id);
    const node = store.nodes.get(id);
    if (!it || !node || node.full || keep?.has(id)) continue;
    if (it.parent) {
      const b = store.branches.get(id);
      if (!b || b.full || b.view !== view || b.cls !== (hot ? (hot.has(id) ? " hot" : " dim") : "")) continue;
    }
    if (reachSurelyMisses(it, view, near)) out.add(id);
  }
  return out;
}

/**
 * Whether the reach of `it` (see `itemReach`) surely misses `near`, told without its branch's
 * fork offset or frame: an Organic branch's frame points lie near its start and its anchor (a
 * control within 0.42 of the chord and the bend of the start, the other within 0.36 of it and
 * the bend of the anchor, the lead within its length of the start), and the fork moves the
 * start by at most the spread among the siblings' starts. One unit more than all that covers
 * any rounding; a box that is not finite misses nothing.
 */
export function reachSurelyMisses(it: SceneItem, view: string, near: Box): boolean {
  const e: Extent = { x0: it.box.x, y0: it.box.y, x1: it.box.x + it.box.w, y1: it.box.y + it.box.h };
  let pad = REACH + 1;
  const parent = it.parent;
  if (parent && view === "organic") {
    const S0 = it.S0;
    const sx = S0 ? S0.x : it.A.x;
    const sy = S0 ? S0.y : it.A.y;
    const spread = Math.max(0, (parent.rEnd || 1) - (it.r0 ?? 0));
    const chord = Math.hypot(it.A.x - sx, it.A.y - sy) + spread + 1;
    const bend = Math.abs((it.bend || 0) * 1.333);
    const lead = S0?.tip ? 2 * (it.r0 ?? 0) + 2 : 0;
    const atStart = spread + 0.42 * chord + bend + lead;
    const atAnchor = 0.36 * chord + bend;
    grow(e, sx - atStart, sy - atStart);
    grow(e, sx + atStart, sy + atStart);
    grow(e, it.A.x - atAnchor, it.A.y - atAnchor);
    grow(e, it.A.x + atAnchor, it.A.y + atAnchor);
    if (it.T) grow(e, it.T.x, it.T.y);
    pad += 2 + Math.max(it.r0 ?? 0, it.rEnd ?? 0);
  } else if (parent) {
    const b = branchHull(it, view, 0);
    grow(e, b.x, b.y);
    grow(e, b.x + b.w, b.y + b.h);
  }
  const box = { x: e.x0 - pad, y: e.y0 - pad, w: e.x1 - e.x0 + 2 * pad, h: e.y1 - e.y0 + 2 * pad };
  if (![box.x, box.y, box.w, box.h].every(Number.isFinite)) return false;
  return !overlaps(box, near);
}

/** `changed` and the ids of `stale` (the moved shells a drag step left standing). */
function withStale(changed: ReadonlySet<string>, stale: ReadonlySet<string>): ReadonlySet<string> {
  let out: Set<string> | null = null;
  for (const id of stale) if (!changed.has(id)) (out ??= new Set(changed)).add(id);
  return out ?? changed;
}

/** What the last paint into a memo was made from, for a next paint that knows what changed. */
interface LastPaint {
  order: readonly string[];
  idx: Scene["idx"];
  /** The scene's trail when it was painted. */
  trail: SceneTrail | null;
  view: string;
  input: PaintInput;
  /** Indexes into `order`, deepest first (see `deepestFirst`). */
  deep: number[];
}

/**
 * The painted elements of both layers of a scene, in drawing order. With
 * `memo` (what the previous paint made) a group whose inputs are all as
 * last time is taken from it as the same object; without, every group is
 * built afresh. Either way `memo`, when given, then holds this paint's groups.
 * Items whose reach misses `input.near` are painted as shells, or left out
 * when `input.shells` is false.
 *
 * `changed` names the items that may differ from the previous paint into
 * `memo` when only they changed since (a drag step: the scene has the same
 * tree, order and every other item): when the paint's other inputs are the
 * same too, every other group is taken from the memo without a look at it.
 * Such a step leaves the node shells it moves where they stand, as long as
 * they stay shells: a shell shows nothing, takes no box and is never hit, so
 * only its transform would change, for hundreds of groups per step when a
 * large subtree is dragged. They are kept in `memo.stale`, and the next paint
 * that is not a drag step (the drag's end, a camera move that paints) draws
 * them where they are.
 */
export function sceneMarkup(scene: Scene, input: PaintInput, memo?: PaintMemo, reuse = true, changed?: ReadonlySet<string> | null): LayerGroups {
  const view = scene.view;
  const organic = view === "organic";
  const store = memo ?? createPaintMemo();
  const reusing = reuse && !!memo;
  const was = store.last;
  let only =
    reusing && changed && was && was.order === scene.order && was.idx === scene.idx && was.view === view &&
    store.nodes.size === scene.order.length && samePaintInputs(was.input, input)
      ? withStale(changed, store.stale)
      : null;
  // Only a drag step leaves moved shells standing; any other paint draws them where they are.
  const dragStep = only !== null;
  // The shells a drag step left standing differ from the items the memo holds for them
  // without a trail saying so.
  const trailHolds = store.stale.size === 0;
  if (!dragStep) store.stale.clear();
  // Ids without an item whose memo entries go now (see `changedItems`), so the memos need no look at every entry.
  const gone: string[] = [];
  if (!only && reusing && was && was.view === view && sameLook(was.input, input)) only = changedItems(scene, store, was, input, trailHolds, gone);
  const near = input.near ?? null;
  const hot = input.hot && input.hot.size ? input.hot : null;
  // A drag step, and any paint of few changes in the last paint's order (with the same
  // highlight, see `sameLook`), draws every group where the last paint drew the group of the
  // same item, so only the changed items are looked at (see `slotsOf`).
  const slots = dragStep || (only && was!.order === scene.order) ? slotsOf(store, scene) : null;
  // Items a drag step moved that were shells and surely stay shells: their branch shells are
  // the very ones painted last time, so only their node groups are looked at (see `nodeAt`).
  const away = dragStep && slots && near ? shellsStayingAway(scene, store, only as ReadonlySet<string>, near, input.keep ?? null, hot) : null;
  let forks: IdTable<number> | null = null;
  if (organic && only) {
    // A moved branch can change where its siblings fork from their parent's branch: only
    // the forks of the changed items' parents are needed, and siblings whose fork moved are
    // changed too. An item staying away needs no fork; its parent's forks are still looked at
    // when the parent has children that did not change.
    const parents = new Set<string>();
    for (const id of only) {
      const p = scene.info.get(id)?.parent;
      if (!p || parents.has(p.id)) continue;
      if (!away?.has(id) || (scene.idx.kids.get(p.id) ?? []).some((k) => !only!.has(k.id))) parents.add(p.id);
    }
    forks = forkOffsets(scene, parents);
    let more: Set<string> | null = null;
    for (const p of parents) {
      for (const k of scene.idx.kids.get(p) ?? []) {
        const b = store.branches.get(k.id);
        if (b && !only.has(k.id) && !Object.is(b.fork, forks.get(k.id) ?? 0)) (more ??= new Set(only)).add(k.id);
      }
    }
    if (more) only = more;
  } else if (organic) forks = store.forks?.scene === scene ? store.forks.offsets : forkOffsets(scene);
  store.forks = null;
  const items = only ? null : itemsInOrder(scene);
  const count = items ? items.length : scene.order.length;
  const itemAt = (i: number): SceneItem => (items ? items[i] : (scene.info.get(scene.order[i]) as SceneItem));
  const step = revealStep(count, input.reveal);
  const seen = input.seen ?? null;
  const keep = input.keep ?? null;
  const shells = input.shells !== false;
  // How each item is painted, by its place in the breadth-first order (only for those painted anew).
  const fulls = new Array<boolean>(count);
  const classes = new Array<string>(count);
  const delays = new Array<number | null>(count);
  const revealedIds: string[] = [];
  const plan = (i: number): void => {
    const it = itemAt(i);
    const reach = near || seen ? itemReach(it, view, forks?.get(it.id) ?? 0, store.reach) : null;
    fulls[i] = !near || !!keep?.has(it.id) || overlaps(reach as Box, near);
    // The entrance plays only for what the window shows; everything else is simply there.
    const revealed = (input.reveal || input.revealOnce.has(it.id)) && (!seen || overlaps(reach as Box, seen));
    classes[i] = revealed ? " reveal" : "";
    delays[i] = revealed && input.reveal ? revealDelay(i, step) : null;
    if (revealed) revealedIds.push(it.id);
  };
  if (slots) {
    for (const id of only as ReadonlySet<string>) {
      const at = slots.get(id);
      if (!at) continue;
      if (away?.has(id)) {
        // A shell without an entrance: a drag step plays none.
        fulls[at.place] = false;
        classes[at.place] = "";
        delays[at.place] = null;
      } else plan(at.place);
    }
  } else {
    for (let i = 0; i < count; i++) if (!only || only.has(scene.order[i])) plan(i);
  }
  // A built scene tells its items' depths by place, so a paint of few changes in a new order reads no item for them.
  const levels = scene.levels && scene.levels.length === scene.order.length ? scene.levels : null;
  const deep = only && was!.order === scene.order ? was!.deep : items ? deepestFirst(items) : levels ? deepestFirstOf(levels) : deepestFirst(itemsInOrder(scene));

  const branchMemo = store.branches;
  /** The branch group of the item at `i` (which is not kept), or null when it has none in this paint. */
  const branchAt = (i: number): PaintedGroup | null => {
    const it = itemAt(i);
    if (!it.parent) return null;
    const full = fulls[i];
    if (!full && !shells) return null;
    const delay = delays[i];
    const isHot = !!hot?.has(it.id);
    const cls = classes[i] + (hot ? (isHot ? " hot" : " dim") : "");
    const fork = forks ? forks.get(it.id) ?? 0 : 0;
    const last = reusing ? branchMemo.get(it.id) : undefined;
    const sameGeometry = !!last && last.view === view && Object.is(last.fork, fork) && sameShape(last.item, it);
    const sameInputs = !!last && last.theme === input.theme && last.cls === cls && Object.is(last.delay, delay) && last.full === full;
    let kids: PaintedNode[] | null = null;
    let group: PaintedGroup;
    if (!full) {
      // A shell holds no geometry: one that only moved is the very shell painted last time.
      group = last && !last.full && last.view === view && last.cls === cls ? last.group : branchShell(it, view, cls);
    } else if (last && last.kids && sameGeometry) {
      kids = last.kids;
      group = sameInputs ? last.group : branchGroup(it, view, kids, input.theme, cls, delay);
    } else {
      kids = organic ? organicBranchKids(it, organicFrame(it, fork)) : classicLinkKids(it);
      group = branchGroup(it, view, kids, input.theme, cls, delay);
    }
    if (last && group === last.group) {
      last.item = it;
      last.fork = fork;
    } else if (last) {
      last.item = it;
      last.view = view;
      last.fork = fork;
      last.theme = input.theme;
      last.cls = cls;
      last.delay = delay;
      last.full = full;
      last.kids = kids;
      last.group = group;
    } else branchMemo.set(it.id, { item: it, view, fork, theme: input.theme, cls, delay, full, kids, group });
    return group;
  };

  const nodeMemo = store.nodes;
  const paintKey: PaintKey = { view, theme: input.theme, text: input.text };
  const bodies = { before: reusing ? store.bodies : undefined, next: store.bodies };
  const scratch: NodeFacts = { allKids: 0, count: 0, place: { pos: 1, size: 1 } };
  /**
   * Whether a node's last group was drawn with these of its inputs: the paint's look, the
   * group's class, entrance delay and completeness, and the node's text and fold. A shell
   * shows nothing else; a complete group also shows the selection, the node's facts and shape.
   */
  const drawnAlike = (last: NodeMemo, full: boolean, cls: string, delay: number | null, text: string | undefined, folded: boolean) =>
    last.paint.view === view && last.paint.theme === input.theme && last.paint.text === input.text &&
    last.cls === cls && Object.is(last.delay, delay) && last.full === full &&
    Object.is(last.text, text) && last.folded === folded;
  /** The node group of the item at `i` (which is not kept), or null when it has none in this paint. */
  const nodeAt = (i: number): PaintedGroup | null => {
    if (!fulls[i] && !shells) return null;
    const it = itemAt(i);
    const record = scene.map.nodes[it.id];
    const full = fulls[i];
    const cls = classes[i];
    const delay = delays[i];
    const text = record?.text;
    const folded = !!record?.folded;
    const last = reusing ? nodeMemo.get(it.id) : undefined;
    if (
      dragStep && last && !full && drawnAlike(last, full, cls, delay, text, folded) &&
      last.item.m === it.m && !!last.item.parent === !!it.parent
    ) {
      // A shell that stays one while dragged. A drag step keeps the tree, the selection and the
      // editor as the last paint had them, so the shell differs from its group only by its
      // place. The memo keeps the item it was drawn from, so every later paint sees it changed.
      store.stale.add(it.id);
      return last.group;
    }
    // Read here and compared; copied into the memo and the body's inputs when painted.
    const facts = nodeFacts(it, scene, scratch);
    const highlighted = input.selectedIds.has(it.id);
    const primary = input.selected === it.id;
    const editing = input.editingId === it.id;
    const sameInputs =
      !!last && drawnAlike(last, full, cls, delay, text, folded) &&
      last.highlighted === highlighted && last.primary === primary && last.editing === editing &&
      last.allKids === facts.allKids && last.count === facts.count &&
      last.pos === facts.place.pos && last.size === facts.place.size;
    if (dragStep) store.stale.delete(it.id);
    let group: PaintedGroup;
    if (last && sameInputs && sameShape(last.item, it)) {
      group = last.group;
      last.item = it;
      if (!full) store.bodies.delete(it.id);
    } else {
      group = paintNode(it, scene, input, cls, delay, facts, full ? bodies : null);
      if (!full) store.bodies.delete(it.id);
      const entry: NodeMemo = {
        item: it, paint: paintKey, cls, delay, full, highlighted, primary, editing, text, folded,
        allKids: facts.allKids, count: facts.count, pos: facts.place.pos, size: facts.place.size, group,
      };
      nodeMemo.set(it.id, entry);
    }
    return group;
  };

  let branches: PaintedGroup[];
  let branchOrder: string[];
  let nodes: PaintedGroup[];
  if (slots) {
    const out = store.out!;
    branches = out.branches.slice();
    nodes = out.nodes.slice();
    branchOrder = out.branchOrder;
    for (const id of only as ReadonlySet<string>) {
      const at = slots.get(id);
      if (!at) continue;
      const b = away?.has(id) ? null : branchAt(at.place);
      if (b && at.branch >= 0) branches[at.branch] = b;
      const n = nodeAt(at.place);
      if (n && at.node >= 0) nodes[at.node] = n;
    }
  } else {
    branches = [];
    branchOrder = [];
    nodes = [];
    const hotBranches: PaintedGroup[] = [];
    // A paint of few changes in a new order: the last paint's lists hold the group of every
    // other item in the order this one draws them (an edit that adds, removes or changes a few
    // nodes leaves the others in their order), so each is taken from there as the walk reaches
    // it; only an item not found where the walk stands in them is looked up in the memo.
    const out = only ? store.out : null;
    const isOut = (key: string) => (only as ReadonlySet<string>).has(key) || !scene.info.has(key);
    // Without a highlight the branch list is in the drawing order the walk follows.
    const oldBranches = out && !hot && out.branches.length === out.branchOrder.length ? listWalk(out.branches, isOut) : null;
    const oldNodes = out ? listWalk(out.nodes, isOut) : null;
    for (let k = 0; k < count; k++) {
      const i = organic ? deep[k] : k;
      const id = scene.order[i];
      if (only && !only.has(id)) {
        const kept = oldBranches?.take(id) ?? branchMemo.get(id)?.group;
        if (kept) {
          (hot?.has(id) ? hotBranches : branches).push(kept);
          branchOrder.push(id);
        }
        continue;
      }
      const group = branchAt(i);
      if (!group) continue;
      (hot?.has(id) ? hotBranches : branches).push(group);
      branchOrder.push(id);
    }
    // The highlighted chain is drawn over every other branch.
    for (const g of hotBranches) branches.push(g);
    for (let k = 0; k < count; k++) {
      const i = deep[k];
      const id = scene.order[i];
      if (only && !only.has(id)) {
        const kept = oldNodes?.take(id) ?? nodeMemo.get(id)?.group;
        if (kept) nodes.push(kept);
        continue;
      }
      const group = nodeAt(i);
      if (group) nodes.push(group);
    }
  }
  for (const id of gone) {
    branchMemo.delete(id);
    nodeMemo.delete(id);
    store.bodies.delete(id);
    store.reach.delete(id);
  }
  if (branchMemo.size > branchOrder.length) forgetAllBut(branchMemo, scene);
  // Outlines are kept only for what this paint draws.
  dropOutlinesBut(branchMemo);
  if (nodeMemo.size > count) forgetAllBut(nodeMemo, scene);
  if (store.bodies.size > count) forgetAllBut(store.bodies, scene);
  if (store.reach.size > 2 * count + 64) forgetAllBut(store.reach, scene);
  // Sets copied: a caller may change its own sets before the next paint.
  const copy = (set: ReadonlySet<string> | null | undefined) => (set ? new Set(set) : set);
  store.last = memo
    ? { order: scene.order, idx: scene.idx, trail: scene.trail ?? null, view, deep, input: { ...input, selectedIds: new Set(input.selectedIds), revealOnce: new Set(input.revealOnce), hot: copy(input.hot), keep: copy(input.keep) } }
    : null;
  // The groups stand where the last paint's do after a drag step, so its places still hold.
  store.out = memo ? { branches, nodes, branchOrder, slots } : null;
  const ring = input.findHighlightId ? scene.info.get(input.findHighlightId) : undefined;
  if (ring) {
    const b = ring.box;
    nodes = nodes.slice();
    nodes.push({
      key: "\u0000find-ring",
      tag: "rect",
      attrs: { class: "find-ring", x: f2(b.x - 6), y: f2(b.y - 6), width: f2(b.w + 12), height: f2(b.h + 12), rx: "10", style: `--t:${drawnColour(ring.m.color, input.theme)}` },
      kids: [],
    });
  }
  return { branches, nodes, branchOrder, revealed: revealedIds };
}
