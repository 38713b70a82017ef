/** Checks: both drawings draw the same tree, each held to its own geometry. */
import { exitPoint, buildScene } from "../../layout/scene";
import { ensurePlaced } from "../../layout/placement";
import { centreHolds, textClearance } from "../../layout/organic-centre";
import { forkOffsets, organicFrame } from "../../layout/organic-path";
import { cubicAt } from "../../layout/smooth-path";
import { widthSpec } from "../../layout/constants";
import type { Scene, SceneItem } from "../../layout/scene-types";
import { hasHint } from "../../model/hints";
import { visibleIds } from "../../model/tree";
import type { MapRecord, ShapeId } from "../../model/types";
import { ROOT_DEFAULT } from "../../model/vocabulary";
import { layoutEnv } from "../../paint/layout-api";
import { renderMap } from "../../paint/render";
import { state } from "../../state";
import { organicPaperColor } from "../../theme/colour";
import { contrastEffective, theme } from "../../theme/settings";
import type { CheckList } from "../checks";
import { activeMap, mainBranch, showView } from "../drive";
import { nodeGroup, type SelfTestTools } from "../tools";
import { noteNodeWrite } from "../../model/node-writes";

const TOL = 0.01;

function stage(): Element {
  const el = state.world ?? document.getElementById("stage");
  if (!el) throw new Error("the drawing has no stage");
  return el;
}

function branchGroup(id: string): Element | null {
  return stage().querySelector(`.branch[data-child="${CSS.escape(id)}"]`);
}

function items(scene: Scene): SceneItem[] {
  return scene.order.map((id) => scene.info.get(id)!).filter(Boolean);
}

function mainItems(scene: Scene): SceneItem[] {
  return items(scene).filter((it) => it.parent && !it.parent.parent);
}

function root(scene: Scene): SceneItem {
  const r = scene.info.get(scene.map.rootId);
  if (!r) throw new Error("the scene has no root");
  return r;
}

/** Every main branch start circle lies inside the centre shape and clear of the title. */
function startsHide(scene: Scene): boolean {
  const r = root(scene);
  return mainItems(scene).every((it) => {
    const S = it.S0;
    const r0 = it.r0 ?? 0;
    if (!S) return false;
    const dx = S.x - r.C.x;
    const dy = S.y - r.C.y;
    const d = Math.hypot(dx, dy);
    const u = d > 1e-9 ? { x: dx / d, y: dy / d } : { x: 1, y: 0 };
    return centreHolds(r.m, dx, dy, r0) && d >= textClearance(r.m.textA ?? 0, r.m.textB ?? 0, u, r0 + 1) - TOL;
  });
}

/** Every main branch start circle (64 points round it) lies in the root's drawn centre or underlay path. */
function startsInsideDrawn(scene: Scene): boolean {
  const r = root(scene);
  const shape = nodeGroup(r.id)?.querySelector("path.o-centre, path.o-underlay") as SVGGeometryElement | null;
  if (!shape || typeof shape.isPointInFill !== "function") return false;
  return mainItems(scene).every((it) => {
    const S = it.S0;
    const r0 = it.r0 ?? 0;
    if (!S) return false;
    for (let i = 0; i < 64; i++) {
      const a = (i / 64) * Math.PI * 2;
      const p = new DOMPoint(S.x + Math.cos(a) * r0 - r.A.x, S.y + Math.sin(a) * r0 - r.A.y);
      if (!shape.isPointInFill(p)) return false;
    }
    return true;
  });
}

function count(text: string, part: string): number {
  return text.split(part).length - 1;
}

function delayOf(el: Element | null | undefined): number {
  const text = (el as HTMLElement | SVGElement | null)?.style?.animationDelay ?? "";
  return text ? parseFloat(text) : NaN;
}

/** Renders the root with another centre shape (null: the default). */
function withRootShape(map: MapRecord, shape: ShapeId | null): void {
  map.nodes[map.rootId]!.shape = shape;
  noteNodeWrite(map.rootId);
  renderMap();
}

/** The scene of a map in Organic, placing what is unplaced. */
function organicSceneOf(map: MapRecord): Scene {
  const env = layoutEnv();
  ensurePlaced(map, "organic", { env });
  return buildScene(map, "organic", { env });
}

/** For branches leaving a word's tip, not bent, ending within 30 vertically: the curve stays between its ends. */
function calmLinks(scene: Scene): boolean {
  const forks = forkOffsets(scene);
  return items(scene).every((it) => {
    if (!it.parent || !it.S0?.tip || it.bend) return true;
    const f = organicFrame(it, forks.get(it.id) ?? 0);
    if (Math.abs(f.Q.y - f.S.y) > 30) return true;
    const lo = Math.min(f.S.y, f.Q.y) - 0.5;
    const hi = Math.max(f.S.y, f.Q.y) + 0.5;
    for (let i = 1; i <= 59; i++) {
      const y = cubicAt(f.S, f.c1, f.c2, f.Q, i / 60).p.y;
      if (y < lo || y > hi) return false;
    }
    return true;
  });
}

function organicChecks(c: CheckList, t: SelfTestTools, map: MapRecord): void {
  const scene = state.scene!;
  const vis = visibleIds(map);
  const nonRoot = [...vis].filter((id) => id !== map.rootId);
  c.check("organic: every visible node placed", nonRoot.every((id) => hasHint(map.nodes[id], "organic")));
  c.check("organic: nodes rendered", stage().querySelectorAll(".node.v-organic").length === vis.size);
  c.check("organic: one tapered branch per node", stage().querySelectorAll(".branch.v-organic .o-branch").length === vis.size - 1);
  c.check("organic: no overlaps", t.overlapping(scene).length === 0);
  c.check(
    "organic: words sit on their branches",
    nonRoot.every((id) => {
      const word = nodeGroup(id)?.matches(".node.word") ? nodeGroup(id)?.querySelector(".o-word") : null;
      return !!word && /rotate\(/.test(word.getAttribute("transform") ?? "");
    }),
  );
  c.check("organic: no frames by default", nonRoot.every((id) => !nodeGroup(id)?.querySelector(".c-shape")));
  c.check("organic: centre drawn as a soft shape", !!nodeGroup(map.rootId)?.querySelector("path.c-shape.o-centre"));

  const mains = mainItems(scene);
  c.check("organic: branches taper", mains.length > 0 && mains.every((it) => (it.r0 ?? 0) > (it.rEnd ?? 0) + 2));

  const places = scene.info.get(mainBranch(map, 1).id)!;
  const forks = forkOffsets(scene);
  const placeKids = items(scene).filter((it) => it.parent?.id === places.id);
  c.check(
    "organic: fork is narrow and leaves from the tip",
    placeKids.length > 2 &&
      placeKids.every((k) => {
        const T = places.T ?? places.A;
        const rEnd = places.rEnd ?? 0;
        return (
          !!k.S0 &&
          Math.abs(k.S0.x - T.x) <= TOL &&
          Math.abs(k.S0.y - T.y) <= TOL &&
          Math.abs(forks.get(k.id) ?? 0) <= rEnd + TOL &&
          (k.r0 ?? 0) <= rEnd + TOL
        );
      }),
  );

  const paths = Array.from(stage().querySelectorAll(".branch.v-organic .o-branch"));
  c.check(
    "organic: one solid colour per branch",
    !stage().querySelector("linearGradient, radialGradient, pattern") &&
      paths.every((p) => {
        const g = p.closest(".branch")!;
        return t.sameColor(getComputedStyle(p).fill, getComputedStyle(g).getPropertyValue("--b").trim());
      }),
  );

  const rootG = nodeGroup(map.rootId);
  const title = rootG?.querySelector(".c-text") as SVGGraphicsElement | null;
  const shape = rootG?.querySelector(".c-shape") as SVGGraphicsElement | null;
  c.check("organic: centre title inside its shape", !!title && !!shape && t.inside(title.getBBox(), shape.getBBox(), 6));

  const levelOne = widthSpec(1).r0;
  c.check("organic: main branches start under the centre, clear of its title", startsHide(scene) && mains.every((it) => Math.abs((it.r0 ?? 0) - levelOne) <= TOL));
  c.check("organic: no branch runs over any title", t.branchesOnText(scene).length === 0);

  const parents = new Map<SceneItem, SceneItem[]>();
  for (const it of items(scene)) {
    const p = it.parent;
    if (!p || !p.parent || p.m.boxed) continue;
    let list = parents.get(p);
    if (!list) parents.set(p, (list = []));
    list.push(it);
  }
  c.check(
    "organic: fork children are flush with the parent tip",
    [...parents].every(([p, kids]) => {
      const rEnd = p.rEnd ?? 0;
      if (kids.length === 1) return Math.abs((kids[0]!.r0 ?? 0) - rEnd) <= TOL && Math.abs(forks.get(kids[0]!.id) ?? 0) <= TOL;
      const reach = kids.map((k) => Math.abs(forks.get(k.id) ?? 0) + (k.r0 ?? 0));
      return (
        reach.every((r) => r <= rEnd + TOL) &&
        Math.abs(Math.max(...reach) - rEnd) <= TOL &&
        kids.every((k) => (k.r0 ?? 0) >= 0.55 * rEnd - TOL)
      );
    }),
  );

  c.check(
    "organic: outlines are curves with round arcs, not polygons",
    paths.every((p) => {
      const d = p.getAttribute("d") ?? "";
      return count(d, " L ") <= 1 && count(d, " C ") > 8 && count(d, " A ") >= 1;
    }),
  );
  c.check(
    "organic: word branches with children end flat under them",
    mains
      .filter((it) => it.kids > 0)
      .every((it) => {
        const d = branchGroup(it.id)?.querySelector(".o-branch")?.getAttribute("d") ?? "";
        return count(d, " A ") === 2;
      }),
  );

  const order = Array.from(stage().querySelectorAll(".branch.v-organic")).map((g) => g.getAttribute("data-child"));
  c.check(
    "organic: parents paint over their children",
    items(scene)
      .filter((it) => it.parent && it.parent.parent)
      .every((it) => order.indexOf(it.id) >= 0 && order.indexOf(it.id) < order.indexOf(it.parent!.id)),
  );

  const demoMaps = Object.values(state.store.maps);
  c.check("organic: near-level links from a word are calm, never swinging back", demoMaps.every((m) => calmLinks(organicSceneOf(m))));

  const r = root(scene);
  const crisp = contrastEffective() === "crisp";
  const paper = getComputedStyle(rootG!).getPropertyValue("--paper-shape").trim();
  const filter = shape ? getComputedStyle(shape).filter : "";
  c.check(
    "organic: centre is paper in Soft and a filled plate in Crisp",
    t.sameColor(paper, organicPaperColor(r.m.color || ROOT_DEFAULT, theme())) && (crisp ? !!filter && filter !== "none" : filter === "none"),
  );
}

function centreShapeChecks(c: CheckList, map: MapRecord): void {
  withRootShape(map, "none");
  const rootG = nodeGroup(map.rootId);
  c.check("organic: no centre shape leaves a faint underlay", !rootG?.querySelector(".o-centre") && !!rootG?.querySelector("path.o-underlay"));
  c.check("organic: without the shape, roots still hide and clear the title", startsHide(state.scene!));
  c.check("organic: round branch starts stay inside the drawn underlay", startsInsideDrawn(state.scene!));
  withRootShape(map, "underline");
  c.check("organic: round branch starts stay inside the underline underlay", startsInsideDrawn(state.scene!));
  withRootShape(map, null);
  c.check("organic: round branch starts stay inside the drawn centre shape", startsInsideDrawn(state.scene!));
}

function everyMapKeepsTitlesClear(t: SelfTestTools): boolean {
  return Object.values(state.store.maps).every((m) => {
    const rootNode = m.nodes[m.rootId];
    if (!rootNode) return false;
    const was = rootNode.shape;
    try {
      return ([null, "none"] as const).every((shape) => {
        rootNode.shape = shape;
        noteNodeWrite(rootNode.id);
        const scene = organicSceneOf(m);
        return startsHide(scene) && t.branchesOnText(scene).length === 0;
      });
    } finally {
      rootNode.shape = was;
      noteNodeWrite(rootNode.id);
    }
  });
}

function revealChecks(c: CheckList, map: MapRecord): void {
  state.revealNext = true;
  renderMap();
  const scene = state.scene!;
  const body = (id: string) => nodeGroup(id)?.querySelector(":scope > .node-body");
  const mains = mainItems(scene);
  const mainDelays = mains.map((it) => delayOf(body(it.id)));
  const grandchildren = items(scene).filter((it) => it.parent && it.parent.parent && !it.parent.parent.parent);
  const maxMain = Math.max(...mainDelays);
  c.check(
    "reveal cascades root to leaves",
    delayOf(body(map.rootId)) === 0 &&
      mainDelays.every((d) => d > 0) &&
      grandchildren.length > 0 &&
      grandchildren.every((it) => delayOf(body(it.id)) > maxMain),
  );
  c.check(
    "branches reveal with their nodes",
    mains.every((it, i) => Math.abs(delayOf(branchGroup(it.id)) - mainDelays[i]!) <= 1),
  );
  state.revealNext = false;
  renderMap();
}

function classicChecks(c: CheckList, t: SelfTestTools, map: MapRecord): void {
  const organicBefore = t.hintsKey(map, "organic");
  showView("classic");
  const scene = state.scene!;
  const vis = visibleIds(map);
  // The root is drawn at its own anchor and is never given a place.
  c.check("classic: first visit places every node", [...vis].filter((id) => id !== map.rootId).every((id) => hasHint(map.nodes[id], "classic")));
  c.check("classic: placing Classic leaves Organic untouched", t.hintsKey(map, "organic") === organicBefore);
  const nodes = Array.from(stage().querySelectorAll(".node.v-classic"));
  c.check("classic: nodes rendered", nodes.length === vis.size);
  const links = Array.from(stage().querySelectorAll(".c-link"));
  c.check("classic: one link per node", links.length === vis.size - 1);
  c.check("classic: no overlaps", t.overlapping(scene).length === 0);
  c.check("classic: frames by default", nodes.every((g) => !!g.querySelector("rect.c-shape")));
  const rootG = nodeGroup(map.rootId);
  const title = rootG?.querySelector(".c-text") as SVGGraphicsElement | null;
  const pill = rootG?.querySelector(".c-shape") as SVGGraphicsElement | null;
  c.check("classic: centre title inside its pill", !!title && !!pill && t.inside(title.getBBox(), pill.getBBox(), 6));
  const widths = links.map((l) => getComputedStyle(l).strokeWidth);
  c.check("classic: links share one weight", widths.length > 0 && widths.every((w) => w === widths[0]) && parseFloat(widths[0]!) >= 1.5);

  const starts = new Map<string, string>();
  const level = links.every((l) => {
    const d = l.getAttribute("d") ?? "";
    const m = /^M\s*(-?[\d.]+)[\s,]+(-?[\d.]+)\s*L\s*(-?[\d.]+)[\s,]+(-?[\d.]+)\s*C/.exec(d);
    const id = l.closest(".branch")?.getAttribute("data-child") ?? "";
    const it = scene.info.get(id);
    if (!m || !it || !it.parent) return false;
    const [x, y, x2, y2] = m.slice(1, 5).map(Number) as [number, number, number, number];
    const side = it.side === -1 ? -1 : 1;
    const X = exitPoint(it.parent, side, "classic");
    const key = `${it.parent.id}/${side}`;
    const start = `${x},${y}`;
    const same = !starts.has(key) || starts.get(key) === start;
    starts.set(key, start);
    return Math.abs(y - y2) <= TOL && Math.abs(x2 - X.x) <= TOL && Math.abs(y2 - X.y) <= TOL && same;
  });
  c.check("classic: links leave the parent edge level, from one point", links.length > 0 && level);
}

export function runDrawingChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  const map = activeMap();
  showView("organic", true);
  renderMap();
  organicChecks(c, t, map);
  centreShapeChecks(c, map);
  c.check("organic: every demo map keeps branches off titles, with and without a centre shape", everyMapKeepsTitlesClear(t));
  renderMap();
  revealChecks(c, map);
  classicChecks(c, t, map);
  t.reseed();
}
