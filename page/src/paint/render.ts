/**
 * The map drawing on the page: the SVG layers, `renderMap` (placement,
 * scene, paint, camera) and the hover highlight.
 */
import { applyFocusTitle, applyView, normView } from "../camera/camera";
import { hooks } from "../ui/hooks";
import { byId, currentMap, editingId, state, viewState } from "../ui/page-state";
import { theme } from "../theme/settings";
import { ensurePlaced, type PlacementRequest } from "../layout/placement";
import { buildScene } from "../layout/scene";
import { layoutEnv, pageText, type Point, type Scene, type Theme } from "./layout-api";
import { updateLayer } from "./layer";
import { createPaintMemo, sceneMarkup, type PaintInput } from "./paint";
import { cancelTween, startTween, tweenAnchorsAt } from "./tween";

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

/** Paints a scene into both layers; `reveal` plays the staggered entrance. */
export function paintScene(scene: Scene, reveal: boolean): void {
  if (!state.branchesG || !state.nodesG) return;
  const once = state.revealOnce;
  state.revealOnce = new Set();
  const input: PaintInput = {
    theme: paintTheme(),
    text: pageText(),
    selected: state.selected,
    selectedIds: state.selectedIds,
    editingId: editingId(state.editing),
    findHighlightId: viewState.findHighlightId,
    reveal,
    revealOnce: once,
    hot: hotId ? hotChain(hotId, scene) : null,
  };
  // A paint into an empty layer (a reveal, a new drawing) builds every group afresh.
  const fresh = reveal || !state.branchesG.firstElementChild || !state.nodesG.firstElementChild;
  const markup = sceneMarkup(scene, input, paintMemo, !fresh);
  // A reveal repaints everything (every element starts its entrance);
  // otherwise unchanged elements are kept and moved ones updated in place.
  updateLayer(state.branchesG, markup.branches, reveal);
  branchRank = new Map(markup.branchOrder.map((id, i) => [id, i]));
  updateLayer(state.nodesG, markup.nodes, reveal);
  const stage = byId("stage");
  const ownLayer = scene.info.size <= OWN_LAYER_MAX_ITEMS;
  if (stage && stage.classList.contains("own-layer") !== ownLayer) stage.classList.toggle("own-layer", ownLayer);
}

/** A glide of the drawn nodes from their old box centres, over `ms`. */
export interface GlideRequest {
  from: Map<string, Point> | null;
  ms: number;
}

/**
 * Draws the current map: places missing nodes (unless anchors are forced),
 * builds the scene, paints it, applies the camera and re-applies the hover
 * highlight. `opts.anchors` forces item anchors (animation frames). With
 * `opts.glide` the nodes glide from their old centres: the animation's
 * first frame is then the paint, since no frame would show the final state
 * painted before it. `opts.placed` says every node has its place already.
 */
export function renderMap(opts: { anchors?: Map<string, Point>; glide?: GlideRequest; placed?: boolean } = {}): void {
  const scene = buildMapScene(opts);
  if (!scene) return;
  if (opts.glide?.from && startTween(opts.glide.from, { duration: opts.glide.ms })) return;
  const reveal = state.revealNext;
  state.revealNext = false;
  paintScene(scene, reveal);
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
    if (tw.mapId === map.id && tw.view === view) anchors = tw.anchors.size ? tw.anchors : tweenAnchorsAt(tw, tw.t);
    else cancelTween();
  }
  const env = layoutEnv();
  if (!anchors && !opts.placed) {
    const placed = ensurePlaced(map, view, { env, requests: placementRequests, onLegacyAdopted: () => hooks.saveSoon() });
    if (placed.length) hooks.saveSoon();
  }
  state.scene = buildScene(map, view, anchors ? { env, anchors } : { env });
  return state.scene;
}

let hotId: string | null = null;

/** Place of each branch group (by child id) in the drawing order of the last paint, without a highlight. */
let branchRank = new Map<string, number>();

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
  const lit = chain && chain.size ? chain : null;
  const groups = Array.from(layer.children);
  const ranked: Array<{ g: Element; rank: number; moves: boolean }> = [];
  for (const g of groups) {
    const child = g.getAttribute("data-child") ?? "";
    const on = !!lit && lit.has(child);
    const list = g.classList;
    const was = list.contains("hot");
    if (was !== on) list.toggle("hot", on);
    if (list.contains("dim") !== (!!lit && !on)) list.toggle("dim", !!lit && !on);
    const rank = branchRank.get(child);
    // The chain goes on top; every other group back to its painted place.
    ranked.push({ g, rank: (rank ?? groups.length) + (on ? groups.length + 1 : 0), moves: was || on || rank === undefined });
  }
  ranked.sort((a, b) => a.rank - b.rank);
  // Groups that were and stay out of the chain are in their painted order
  // already; each of the others goes just before its successor, from the end.
  let next: Element | null = null;
  for (let i = ranked.length - 1; i >= 0; i--) {
    const { g, moves } = ranked[i];
    if (moves && g.nextElementSibling !== next) layer.insertBefore(g, next);
    next = g;
  }
}
