/**
 * The map drawing on the page: the SVG layers, `renderMap` (placement,
 * scene, paint, camera) and the hover highlight.
 */
import { applyFocusTitle, applyView, canvasSizeSeen, canvasWatched, fitView, followCameraWith, getView, normView, viewKey } from "../camera/camera";
import { hooks } from "../ui/hooks";
import { byId, currentMap, editingId, state, viewState } from "../ui/page-state";
import { theme } from "../theme/settings";
import { placeInScene, type PlacementRequest } from "../layout/placement";
import { buildScene, withSubtreesMoved } from "../layout/scene";
import { copyItems } from "../layout/scene-info";
import { layoutEnv, pageText, type Box, type Point, type Scene, type Theme } from "./layout-api";
import { lightTexts } from "./highlight-classes";
import { layerMoved, layerReordered, paintedElement, updateLayer, writeLayerAttributes } from "./layer";
import { createPaintMemo, drawingEdges, overlaps, sceneMarkup, type DrawingEdges, type PaintInput } from "./paint";
import { tweenAnchorsAt } from "./tween-items";
import type { MapRecord, ViewId } from "../model/types";

const SVG_NS = "http://www.w3.org/2000/svg";

/**
 * Creates an SVG element with attributes; the attribute name "text" sets
 * its text content (as text, never as markup). Appended to `parent` when given.
 */
export function svgEl<K extends keyof SVGElementTagNameMap>(
  name: K,
  attributes: Record<string, string | number> = {},
  parent?: Element | null,
): SVGElementTagNameMap[K] {
  const el = document.createElementNS(SVG_NS, name);
  for (const key in attributes) {
    if (key === "text") el.textContent = String(attributes[key]);
    else el.setAttribute(key, String(attributes[key]));
  }
  if (parent) parent.appendChild(el);
  return el;
}

/** Replaces the stage's content with the world group holding the branches and nodes layers. */
export function initSvg(): void {
  const stage = byId("stage") as unknown as SVGSVGElement | null;
  if (!stage) return;
  stage.replaceChildren();
  const world = svgEl("g", { id: "world" }, stage);
  const branches = svgEl("g", { id: "branches" }, world);
  const nodes = svgEl("g", { id: "nodes", role: "tree", "aria-label": "Mind map nodes" }, world);
  state.world = world;
  state.branchesG = branches;
  state.nodesG = nodes;
  hotId = null;
  lit = null;
}

/**
 * Up to this many items the stage is its own compositing layer, so a zoom
 * or pan step only moves it. Measured in Chromium: with the layer, a step
 * costs about 16-30 ms at 5,000 nodes but 0.6 s at 10,000 and 1.2 s at
 * 20,000 (the cost of sorting that many pieces into layers grows steeply);
 * without it, 80-120 ms at 5,000 and about 0.2 s at 10,000 and 20,000.
 */
const OWN_LAYER_MAX_ITEMS = 6000;

let themeMemo: Theme | null = null;

function sameTheme(a: Theme, b: Theme): boolean {
  const keys = Object.keys(a) as (keyof Theme)[];
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

/**
 * The theme for a paint: `theme()` itself remembers the expensive style
 * read; the record of the previous paint is kept while its values are the
 * same, so painted descriptions keyed by it stay reusable.
 */
function paintTheme(): Theme {
  const now = theme();
  if (!themeMemo || !sameTheme(themeMemo, now)) themeMemo = now;
  return themeMemo;
}

/** The groups the last paint made, reused by the next for what did not change. */
const paintMemo = createPaintMemo();

/** A box no item reaches: with it only the kept items are painted complete. */
const NOWHERE: Box = { x: Infinity, y: Infinity, w: 0, h: 0 };

/** How a paint draws the scene besides the page state. */
interface PaintPlan {
  reveal: boolean;
  once: ReadonlySet<string>;
  /** The window in world coordinates, or null when it is not known. */
  seen: Box | null;
  /** Where groups are painted complete; null: everywhere. */
  near: Box | null;
  /** Parse both layers afresh (every element starts its entrance). */
  reparse: boolean;
}

/** What the last paint drew, so that camera moves can tell when to complete more groups. */
let last: { scene: Scene; plan: PaintPlan } | null = null;

/**
 * The items the paints since the entrance marks were last taken off gave the mark: the groups
 * that may still hold it (a later paint may have rebuilt some without it), so that finding
 * them costs what those paints revealed rather than a look through both layers.
 */
const entranceMarked = new Set<string>();
/** Branches painted complete wherever they are, so that the drawing's box is the complete drawing's (see `drawingEdges`). */
let edges = new Set<string>();
/** The edges found for the fit of `fitThenPaint` while it runs. */
let fitEdges: DrawingEdges | null = null;
/** Set while the first paint waits for boot to finish its other work (see `deferFirstPaint`). */
let deferred: { reveal: boolean } | null = null;
/** Set while a paint runs, so the camera it applies does not start another. */
let painting = false;

/** Grows a box by `k` of its width and height on every side. */
function grown(b: Box, k: number): Box {
  return { x: b.x - b.w * k, y: b.y - b.h * k, w: b.w * (1 + 2 * k), h: b.h * (1 + 2 * k) };
}

function contains(outer: Box, inner: Box): boolean {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w && inner.y + inner.h <= outer.y + outer.h;
}

/** The window in world coordinates under the current camera, or null when its size is not known. */
function seenBox(): Box | null {
  if (!canvasWatched()) return null;
  const size = canvasSizeSeen();
  const cam = getView();
  return { x: -cam.x / cam.scale, y: -cam.y / cam.scale, w: size.w / cam.scale, h: size.h / cam.scale };
}

/**
 * Where a paint with the window at `seen` paints groups complete: the
 * window and one window more on every side, so that panning and zooming
 * show complete groups until the camera comes near that edge.
 * `window.__opalWrightPaintAll` paints everything complete (to compare a
 * drawing with the complete one).
 */
function nearBox(seen: Box | null): Box | null {
  if (!seen || (window as { __opalWrightPaintAll?: boolean }).__opalWrightPaintAll === true) return null;
  return grown(seen, 1);
}

/**
 * Paints a scene into both layers; `reveal` plays the staggered entrance.
 * `changed` names the only items that may differ from the last paint (see `sceneMarkup`).
 */
export function paintScene(scene: Scene, reveal: boolean, changed: ReadonlySet<string> | null = null): void {
  if (!state.branchesG || !state.nodesG) return;
  const once = state.revealOnce;
  state.revealOnce = new Set();
  if (deferred) {
    deferred.reveal ||= reveal;
    for (const id of once) state.revealOnce.add(id);
    return;
  }
  // A map shown for the first time (its camera is new) is fitted before its
  // entrance is painted, so the entrance plays for what the fitted window shows.
  if (reveal && !state.viewports.has(viewKey())) {
    fitThenPaint(scene, reveal, once, fitView);
    return;
  }
  const seen = seenBox();
  // A paint into an empty layer (a reveal, a new drawing) builds every group afresh.
  const reparse = reveal || !state.branchesG.firstElementChild || !state.nodesG.firstElementChild;
  // The part the last paint completed is kept while it serves the window, as the camera at rest
  // keeps it: a paint that keeps it looks only at the items that changed, where a part recentred
  // on the window would have every item looked at again.
  const fresh = nearBox(seen);
  const kept = last?.plan.near;
  // Each frame of a drawing switch moves every item: it completes the window alone, and so does
  // the paint after the switch, whose margin waits until that frame is on screen.
  const windowOnly = fresh && seen && (switching() || marginAfterSwitch) ? seen : null;
  const near = windowOnly ?? (fresh && seen && kept && !reparse && nearServes(kept, seen) ? kept : fresh);
  paintPlan(scene, { reveal, once, seen, near, reparse }, false, last?.scene.order === scene.order ? changed : null);
  if (windowOnly) {
    marginAfterSwitch = switching();
    if (!marginAfterSwitch) completeMarginOnceShown(windowOnly);
  }
}

/** Whether a drawing switch is under way (its tween fades the old drawing's ghost out). */
function switching(): boolean {
  return !!viewState.tween?.ghost;
}

/** Whether the last paint was a frame of a drawing switch, which completed the window alone. */
let marginAfterSwitch = false;

/**
 * Whether the part `near` painted complete still serves the window at `seen`: half a window of
 * it left on every side, and no more than twice what the window needs.
 */
function nearServes(near: Box, seen: Box): boolean {
  return contains(near, grown(seen, 0.5)) && near.w <= 2 * grown(seen, 1).w;
}

function paintInput(scene: Scene, plan: PaintPlan): PaintInput {
  return {
    theme: paintTheme(),
    text: pageText(),
    selected: state.selected,
    selectedIds: state.selectedIds,
    editingId: editingId(state.editing),
    findHighlightId: viewState.findHighlightId,
    reveal: plan.reveal,
    revealOnce: plan.once,
    hot: hotId ? hotChain(hotId, scene) : null,
    near: plan.near,
    seen: plan.seen,
    keep: edges,
  };
}

/**
 * Paints `scene` by `plan`; with `onlyComplete` the groups that would be
 * shells are not built at all; `changed` names the only items that may
 * differ from the last paint (null: any).
 */
function paintPlan(scene: Scene, plan: PaintPlan, onlyComplete = false, changed: ReadonlySet<string> | null = null): void {
  if (!state.branchesG || !state.nodesG) return;
  const input = paintInput(scene, plan);
  if (onlyComplete) input.shells = false;
  const markup = sceneMarkup(scene, input, paintMemo, !plan.reparse, onlyComplete ? null : changed);
  // A reparse builds every group afresh: only its own marks are on the page then.
  if (plan.reparse) entranceMarked.clear();
  for (const id of markup.revealed) entranceMarked.add(id);
  // A reparse paints everything afresh (every element starts its entrance);
  // otherwise unchanged elements are kept and moved ones updated in place.
  updateLayer(state.branchesG, markup.branches, plan.reparse);
  branchOrder = markup.branchOrder;
  lit = input.hot && input.hot.size ? { chain: input.hot, order: branchOrder } : null;
  updateLayer(state.nodesG, markup.nodes, plan.reparse);
  last = { scene, plan };
  const stage = byId("stage");
  const ownLayer = scene.info.size <= OWN_LAYER_MAX_ITEMS;
  if (stage && stage.classList.contains("own-layer") !== ownLayer) stage.classList.toggle("own-layer", ownLayer);
}

/**
 * The running animation as the drawing sees it. The animation module draws
 * its frames through `renderMap`, so it sits above this one and plugs in how
 * a glide starts and how a tween of another map or drawing is stopped.
 */
export const animationCalls: {
  /** Starts a glide from old box centres; false when nothing glides (the caller then paints). */
  startGlide(from: ReadonlyMap<string, Point>, ms: number | undefined): boolean;
  cancel(): void;
} = { startGlide: () => false, cancel() {} };

/** A glide of the drawn nodes from their old box centres, over `ms`. */
export interface GlideRequest {
  from: ReadonlyMap<string, Point> | null;
  ms: number;
}

/**
 * Holds back the map's paints until `paintFirstFitted`: boot renders the
 * rest of the page first, so the first paint can be fitted to the canvas
 * as it will be, without painting a drawing no frame shows.
 */
export function deferFirstPaint(): void {
  deferred = { reveal: false };
}

/**
 * The first paint of the current scene, fitted: the branches that may
 * reach past the nodes' box are painted first, alone, so that the fit
 * measures the complete drawing's box from them; then the drawing is painted for the
 * fitted camera, the entrance playing for what the window shows.
 */
export function paintFirstFitted(fit: () => unknown): void {
  const wait = deferred;
  deferred = null;
  const scene = state.scene;
  if (!wait || !scene) return;
  const once = state.revealOnce;
  state.revealOnce = new Set();
  fitThenPaint(scene, wait.reveal, once, fit);
}

/**
 * Paints the branches that may reach past the nodes' box, alone, so that
 * `fit` measures the complete drawing's box from them (with none, `fit`
 * takes the nodes' box and nothing is painted first); then paints the drawing
 * for the camera `fit` leaves. That paint completes only the groups inside
 * the window, so the first frame builds no more than it shows; the margin
 * around the window is completed once that frame is on screen (or at once,
 * should the camera move before, see `followCamera`).
 */
function fitThenPaint(scene: Scene, reveal: boolean, once: ReadonlySet<string>, fit: () => unknown): void {
  painting = true;
  try {
    const alone: PaintPlan = { reveal: false, once: new Set(), seen: null, near: NOWHERE, reparse: true };
    // The hulls and fork offsets the edges are found from are kept for the paints below.
    fitEdges = drawingEdges(scene, paintInput(scene, alone), paintMemo);
    edges = fitEdges.branches;
    // With no branch reaching past the nodes' box, that box is the drawing's
    // (see `drawingBox`): the fit needs nothing painted and no layout.
    if (!sceneTellsBox(fitEdges)) paintPlan(scene, alone, true);
    fit();
    const seen = seenBox();
    const near = nearBox(seen) && seen;
    paintPlan(scene, { reveal, once, seen, near, reparse: true });
    if (near) completeMarginOnceShown(near);
  } finally {
    painting = false;
    fitEdges = null;
  }
}

/**
 * Whether the scene alone tells the complete drawing's box: there are nodes
 * and no branch may reach outside their box, so the drawing's box is theirs.
 * Where a branch may reach outside it, only the painted branch tells how far.
 */
function sceneTellsBox(edge: DrawingEdges): edge is DrawingEdges & { nodes: Box } {
  return !!edge.nodes && edge.branches.size === 0;
}

/**
 * Completes the groups around the window after a paint that completed only
 * those inside it (`inside`: that paint's box), unless a later paint has
 * drawn the scene again.
 */
function completeMargin(inside: Box): void {
  if (last?.plan.near === inside) repaintForCamera();
}

/** `completeMargin(inside)` once the frame of the paint that completed `inside` is on screen. */
function completeMarginOnceShown(inside: Box): void {
  requestAnimationFrame(() => requestAnimationFrame(() => completeMargin(inside)));
}

/**
 * The nodes the last paint drew complete, or null when it did not paint the current scene.
 * Every node whose box the window shows is among them, so that what looks only at the window
 * (the node toolbar's obstacles) needs no look at the others.
 */
export function nodesPaintedComplete(): string[] | null {
  if (!last || last.scene !== state.scene) return null;
  return paintMemo.bodies.keys();
}

/**
 * The box of the complete drawing in world coordinates: the box of every
 * node's geometry told from the scene, and the drawing's own box with the
 * branches that may reach past it painted complete. During a first fit
 * with no such branch, the nodes' box alone, without reading the drawing.
 */
export function drawingBox(): DOMRect {
  const world = state.world as SVGGraphicsElement;
  if (fitEdges && sceneTellsBox(fitEdges)) {
    const n = fitEdges.nodes;
    return new DOMRect(n.x, n.y, n.w, n.h);
  }
  const scene = state.scene;
  if (!scene || !last || !last.plan.near) return world.getBBox();
  let edge = fitEdges;
  if (!edge) {
    const fresh = last.scene === scene;
    edge = drawingEdges(scene, paintInput(scene, last.plan));
    let missing = !fresh;
    for (const id of edge.branches) if (!edges.has(id)) missing = true;
    edges = edge.branches;
    if (missing) paintPlan(scene, { ...last.plan, reparse: false });
  }
  const painted = world.getBBox();
  const n = edge.nodes;
  // An empty drawing's box is a point at the origin, which is not part of the drawing.
  if (!n) return painted;
  if (!painted.width && !painted.height) return new DOMRect(n.x, n.y, n.w, n.h);
  const x = Math.min(n.x, painted.x);
  const y = Math.min(n.y, painted.y);
  return new DOMRect(x, y, Math.max(n.x + n.w, painted.x + painted.width) - x, Math.max(n.y + n.h, painted.y + painted.height) - y);
}

/**
 * Repaints the last painted scene for a window that lies wholly outside
 * what it painted complete (the camera jumped, to centre a node far away
 * say): only the window is completed now, and the margin around it once
 * that frame is on screen, as after the first paint (or at once, should the
 * camera move before, see `followCamera`).
 */
function repaintWindowFirst(seen: Box): void {
  if (!last || last.scene !== state.scene) return;
  if (!nearBox(seen)) {
    repaintForCamera();
    return;
  }
  repaintForCamera(seen);
  completeMarginOnceShown(seen);
}

/**
 * Repaints the last painted scene for the window now, keeping its entrance,
 * completing what lies in `near` (by default the window and its margin).
 */
function repaintForCamera(near: Box | null = nearBox(seenBox())): void {
  if (!last || last.scene !== state.scene) return;
  painting = true;
  try {
    paintPlan(last.scene, { ...last.plan, near, reparse: false });
  } finally {
    painting = false;
  }
}

let settleTimer = 0;
/** How long the camera must rest before the complete part is recentred on the window. */
const SETTLE_MS = 180;

/**
 * After each camera change: when the window reaches past what the last
 * paint drew complete, the groups coming into view are completed at once,
 * in this frame (with the margin around them, unless the window jumped
 * clear of that part: see `repaintWindowFirst`); otherwise, once the camera
 * rests, the complete part is recentred on the window when less than half a
 * window is left on a side or it has grown to more than twice what the
 * window needs.
 */
function followCamera(): void {
  // The frames of a drawing switch complete the window at each step of its camera's glide.
  if (painting || switching() || !last || !last.plan.near || last.scene !== state.scene) return;
  const seen = seenBox();
  if (!seen) return;
  if (!contains(last.plan.near, seen)) {
    if (overlaps(last.plan.near, seen)) repaintForCamera();
    else repaintWindowFirst(seen);
    return;
  }
  if (settleTimer) clearTimeout(settleTimer);
  settleTimer = window.setTimeout(() => {
    settleTimer = 0;
    const now = seenBox();
    const near = last?.plan.near;
    if (!now || !near || last?.scene !== state.scene || switching()) return;
    if (!nearServes(near, now)) repaintForCamera();
  }, SETTLE_MS);
}

followCameraWith({ drawingBox, cameraMoved: followCamera });

/**
 * Draws the current map: places missing nodes (unless anchors are forced),
 * builds the scene, paints it, applies the camera and re-applies the hover
 * highlight. `opts.anchors` forces item anchors (animation frames). With
 * `opts.glide` the nodes glide from their old centres: the animation's
 * first frame is then the paint, since no frame would show the final state
 * painted before it. `opts.placed` says every node has its place already.
 * `opts.scene` is the map's scene as it stands, which the caller has (see
 * `sceneToSettle`): it is painted without placement or a build of its own.
 */
export function renderMap(opts: { anchors?: Map<string, Point>; glide?: GlideRequest; placed?: boolean; moved?: readonly string[]; scene?: Scene } = {}): void {
  const built = sceneFor(opts);
  if (!built) return;
  const { scene } = built;
  if (opts.glide?.from && animationCalls.startGlide(opts.glide.from, opts.glide.ms)) return;
  const reveal = state.revealNext;
  state.revealNext = false;
  paintScene(scene, reveal, built.changed);
  applyView();
  applyFocusTitle();
}

/**
 * The part of `renderMap` before painting: places missing nodes (unless
 * anchors are forced) and builds `state.scene`, which it returns. Without
 * a current map it empties the drawing, applies the camera and returns
 * null. For callers that paint the scene in another form at once (the
 * first frame of an animation), so the drawing is not painted twice.
 * `opts.placed` says the change only moved nodes that have their places (a
 * drag step): placement would find nothing to do, so it is not asked.
 */
export function buildMapScene(opts: { anchors?: Map<string, Point>; placed?: boolean } = {}): Scene | null {
  return sceneFor(opts)?.scene ?? null;
}

/**
 * How many times a render set `state.scene` to the map's scene as it stands:
 * built, or found to be the one it had (see `buildScene`). A caller tells
 * by it that the scene read the map as it is now.
 */
let scenesSet = 0;

export function scenesSetCount(): number {
  return scenesSet;
}

/**
 * `buildMapScene`, and the items that alone may differ from the last
 * paint (null: any). `opts.moved` says only the hints of those nodes and of
 * nodes below them changed since the painted scene was built (a drag step):
 * only their subtrees are made again.
 */
function sceneFor(opts: { anchors?: Map<string, Point>; placed?: boolean; moved?: readonly string[]; scene?: Scene }): { scene: Scene; changed: Set<string> | null } | null {
  if (!state.world) initSvg();
  if (!state.world || !state.branchesG || !state.nodesG) return null;
  const map = currentMap();
  if (!map) {
    state.branchesG.replaceChildren();
    state.nodesG.replaceChildren();
    state.scene = null;
    applyView();
    applyFocusTitle();
    return null;
  }
  const view = normView(map.view);
  let anchors = opts.anchors;
  const tw = viewState.tween;
  if (!anchors && tw) {
    if (tw.mapId === map.id && tw.view === view) anchors = tw.anchors.size ? tw.anchors : tweenAnchorsAt(tw.items, tw.t);
    else animationCalls.cancel();
  }
  if (opts.scene && !anchors && opts.scene.map === map && opts.scene.view === view) {
    scenesSet++;
    state.scene = opts.scene;
    return { scene: opts.scene, changed: null };
  }
  const env = layoutEnv();
  const painted = state.scene;
  if (opts.moved && !anchors && painted && painted.map === map && painted.view === view && last?.scene === painted) {
    const { scene, made } = withSubtreesMoved(painted, opts.moved);
    scenesSet++;
    state.scene = scene;
    return { scene, changed: made };
  }
  // The scene placement settled its newcomers in is the map's scene as it now stands.
  let placedScene: Scene | null = null;
  if (!anchors && !opts.placed && !opts.moved) {
    const placed = placeInScene(map, view, { env, requests: placementRequests, onLegacyAdopted: () => hooks.saveSoon() });
    if (placed.placed.length) hooks.saveSoon();
    placedScene = placed.scene;
  }
  state.scene = placedScene ?? buildScene(map, view, anchors ? { env, anchors } : { env });
  scenesSet++;
  return { scene: state.scene, changed: null };
}

/**
 * A scene to settle in at the end of a drag: the current scene, when it was
 * built for `map` in `view` without anchors forced by an animation. The
 * caller knows it is the map's scene as it stands (the drag's steps built
 * it, and only they changed the map since). A copy whose item table
 * settling may change (`settle` makes the items it moves anew), to paint
 * afterwards through `renderMap`'s `scene`; null when there is none.
 */
export function sceneToSettle(map: MapRecord, view: ViewId): Scene | null {
  const scene = state.scene;
  if (!scene || scene.map !== map || scene.view !== view || viewState.tween) return null;
  return { ...scene, info: copyItems(scene.info) };
}

/** The groups of the drawing that hold the entrance mark now; a layer that other code changed since its last paint is looked through. */
function entranceMarkedGroups(): Element[] {
  const pick = (layer: Element | null | undefined): Element[] => {
    if (!layer) return [];
    const out: Element[] = [];
    for (const id of entranceMarked) {
      const el = paintedElement(layer, id);
      if (el === undefined) return Array.from(layer.querySelectorAll(":scope > .reveal"));
      if (el && el.classList.contains("reveal")) out.push(el);
    }
    return out;
  };
  return [...pick(state.nodesG), ...pick(state.branchesG)];
}

/**
 * Takes the entrance mark off every group that holds it, as a repaint that
 * plays no entrance would; false, changing nothing, while the whole
 * drawing's staggered entrance is on the page (its delays, which a repaint
 * drops too, are the caller's to repaint).
 */
export function takeEntranceMarksOff(): boolean {
  const marked = entranceMarkedGroups();
  const staggered = marked.some((g) =>
    g.classList.contains("node") ? !!g.querySelector(":scope > .node-body[style]") : (g.getAttribute("style") ?? "").includes("animation-delay"),
  );
  if (staggered) return false;
  for (const g of marked) g.classList.remove("reveal");
  entranceMarked.clear();
  return true;
}

/** The node group of node `id` in the drawing, or null; found through the last paint without a search of the drawing. */
export function nodeGroup(id: string): Element | null {
  const layer = state.nodesG;
  if (!layer) return null;
  const known = paintedElement(layer, id);
  if (known !== undefined) return known && known.classList.contains("node") ? known : null;
  return layer.querySelector(`:scope > .node[data-id="${CSS.escape(id)}"]`);
}

let hotId: string | null = null;

/** The branch groups (by child id) in the drawing order of the last paint, without a highlight. */
let branchOrder: readonly string[] = [];
/**
 * The highlighted chain the branch layer shows, as a paint or `setHotFocus` left it, with the
 * drawing order it was shown in; null when no chain is lit.
 */
let lit: { chain: ReadonlySet<string>; order: readonly string[] } | null = null;
/** Place of each branch group in `branchOrder`, made when the highlight first needs it. */
let branchRank: { order: readonly string[]; rank: Map<string, number> } | null = null;

function branchRanks(): Map<string, number> {
  if (branchRank?.order !== branchOrder) branchRank = { order: branchOrder, rank: new Map(branchOrder.map((id, i) => [id, i])) };
  return branchRank.rank;
}

/**
 * Placement requests of nodes added beside a sibling (node id to the
 * sibling); the editing actions fill it, placement consumes each entry.
 */
export const placementRequests = new Map<string, PlacementRequest>();

/** The id of the node whose chain is highlighted, or null. */
export function hotFocusId(): string | null {
  return hotId;
}

/** The ids of the branch groups `id` highlights: its ancestors below the root, itself and its children. */
function hotChain(id: string, scene: Scene | null): Set<string> {
  const chain = new Set<string>();
  const map = currentMap();
  const node = map?.nodes[id];
  if (!map || !node) return chain;
  const seen = new Set<string>();
  let cur = node;
  while (cur && cur.parent && !seen.has(cur.id)) {
    seen.add(cur.id);
    chain.add(cur.id);
    cur = map.nodes[cur.parent];
  }
  for (const k of scene?.idx.kids.get(id) ?? []) chain.add(k.id);
  return chain;
}

/**
 * Highlights the chain of a node (its ancestors below the root, itself and
 * its children): their branch groups get "hot" and move on top, every
 * other branch group gets "dim". null clears the highlight. A paint draws
 * the same classes and order itself; here only the groups whose state
 * changes are touched.
 */
export function setHotFocus(id: string | null): void {
  if (id === hotId) return;
  hotId = id;
  const layer = state.branchesG;
  if (!layer) return;
  const chain = id ? hotChain(id, state.scene) : null;
  const now = chain && chain.size ? chain : null;
  const was = lit;
  lit = now ? { chain: now, order: branchOrder } : null;
  if (now && was && was.order === branchOrder && relightChain(layer, was.chain, now)) return;
  relightAll(layer, now);
}

/**
 * Moves the highlight from chain `was` to chain `now` in a layer that shows `was` lit over
 * the painted order: only the groups of either chain change their classes or places, every
 * other group stays dim where it stands. False, with nothing changed, when a group of either
 * chain is not known as painted (then every group is looked at).
 */
function relightChain(layer: Element, was: ReadonlySet<string>, now: ReadonlySet<string>): boolean {
  const ranks = branchRanks();
  // Every element is looked up before anything moves: a move makes the layer's record read it afresh.
  const groupOf = new Map<string, Element>();
  const look = (child: string): Element | null | undefined => {
    if (groupOf.has(child)) return groupOf.get(child);
    const g = paintedElement(layer, child);
    if (g) groupOf.set(child, g);
    return g;
  };
  for (const set of [was, now]) {
    for (const child of set) {
      const g = look(child);
      // A chain id without a branch group (the root) is drawn in neither place.
      if (g === null && !ranks.has(child)) continue;
      if (!g || !ranks.has(child)) return false;
    }
  }
  const byRank = (a: string, b: string) => ranks.get(a)! - ranks.get(b)!;
  const staying = [...now].filter((c) => was.has(c) && groupOf.has(c)).sort(byRank);
  const leaving = [...was].filter((c) => !now.has(c) && groupOf.has(c)).sort(byRank);
  const lighting = [...now].filter((c) => groupOf.has(c)).sort(byRank);
  // Where each group leaving the chain goes back: before the next group in drawing order
  // that is not lit now, else before the chain that stays lit.
  const backBefore: Array<Element | null> = [];
  for (const child of leaving) {
    let before: Element | null | undefined = null;
    for (let r = ranks.get(child)! + 1; r < branchOrder.length && !before; r++) {
      const next = branchOrder[r]!;
      if (!now.has(next)) before = look(next);
      if (before === undefined) return false;
    }
    backBefore.push(before ?? (staying.length ? groupOf.get(staying[0]!)! : null));
  }
  const moved: Element[] = [];
  const put = (g: Element, before: Element | null) => {
    if (g.nextElementSibling === before) return;
    layer.insertBefore(g, before);
    moved.push(g);
  };
  // From the end, so the group each one goes before already stands where it ends.
  for (let i = leaving.length - 1; i >= 0; i--) {
    const g = groupOf.get(leaving[i]!)!;
    writeLight(g, "dim");
    put(g, backBefore[i]!);
  }
  // The lit chain on top, in drawing order.
  let next: Element | null = null;
  for (let i = lighting.length - 1; i >= 0; i--) {
    const g = groupOf.get(lighting[i]!)!;
    writeLight(g, "hot");
    put(g, next);
    next = g;
  }
  if (!layerMoved(layer, moved)) layerReordered(layer);
  return true;
}

/**
 * Gives branch group `g` the highlight's state in its class, read and written once as one text
 * (`lightTexts`), and says whether it was "hot" before; a group written is added to `written`.
 */
function writeLight(g: Element, light: "hot" | "dim" | "none", written?: Element[]): boolean {
  const cls = g.getAttribute("class") ?? "";
  const texts = lightTexts(cls);
  const next = texts[light];
  if (next !== cls) {
    g.setAttribute("class", next);
    written?.push(g);
  }
  return texts.isHot;
}

/** Up to this many groups moved, the layer's record is told each move (see `layerMoved`). */
const FEW_MOVES = 64;

/** A branch group to put in its place, with its rank and its place in the layer before. */
interface Placed {
  g: Element;
  rank: number;
  at: number;
}

const byRankThenPlace = (a: Placed, b: Placed) => a.rank - b.rank || a.at - b.at;

/**
 * `setHotFocus` looking at every branch group: lights `lit` (none when null), dims the rest.
 * Each group's class is read and written once, as one text. The groups that were and stay out
 * of the chain stand in their painted order already and do not move; the others (the chain,
 * the groups leaving it, those of no painted place) go where the painted order puts them, the
 * chain last, so only they are sorted.
 */
function relightAll(layer: Element, lit: ReadonlySet<string> | null): void {
  const groups = Array.from(layer.children);
  const ranks = branchRanks();
  const n = groups.length;
  const staying: Placed[] = [];
  const back: Placed[] = [];
  const chain: Placed[] = [];
  let inOrder = true;
  writeLayerAttributes(layer, () => {
    const written: Element[] = [];
    for (let at = 0; at < n; at++) {
      const g = groups[at]!;
      const child = g.getAttribute("data-child") ?? "";
      const on = !!lit && lit.has(child);
      const wasHot = writeLight(g, on ? "hot" : lit ? "dim" : "none", written);
      const rank = ranks.get(child);
      const placed = { g, rank: rank ?? n, at };
      if (on) chain.push(placed);
      else if (wasHot || rank === undefined) back.push(placed);
      else {
        if (staying.length && staying[staying.length - 1]!.rank > placed.rank) inOrder = false;
        staying.push(placed);
      }
    }
    return written;
  });
  // Should those that stay out of the chain stand out of their painted order, they are sorted too,
  // to tell where the others go; they still stay where they stand.
  if (!inOrder) staying.sort(byRankThenPlace);
  back.sort(byRankThenPlace);
  chain.sort(byRankThenPlace);
  // The painted order: the groups out of the chain by rank, then the chain.
  const order: Placed[] = [];
  let s = 0;
  let b = 0;
  while (s < staying.length || b < back.length) {
    if (b >= back.length || (s < staying.length && byRankThenPlace(staying[s]!, back[b]!) <= 0)) order.push(staying[s++]!);
    else order.push(back[b++]!);
  }
  for (const c of chain) order.push(c);
  const moving = new Set<Element>();
  for (const p of back) moving.add(p.g);
  for (const p of chain) moving.add(p.g);
  // Each moving group goes just before its successor, from the end, so the group each one goes
  // before already stands where it ends.
  const moved: Element[] = [];
  let next: Element | null = null;
  for (let i = order.length - 1; i >= 0; i--) {
    const g = order[i]!.g;
    if (moving.has(g) && g.nextElementSibling !== next) {
      layer.insertBefore(g, next);
      moved.push(g);
    }
    next = g;
  }
  // The layer's record learns a few moves one by one; many at once, by a look at every group.
  if (moved.length > FEW_MOVES || !layerMoved(layer, moved)) layerReordered(layer);
}
