import { describe, expect, it } from "vitest";
import type { DragLayout } from "../../page/src/editing/drag";
import { anchorFromCentre, bendAfter, dragRoots } from "../../page/src/editing/drag";
import { boxCentre, type Point, type SceneItemLike, type SceneLike } from "../../page/src/editing/geometry";
import { PointerController, type Camera, type Hit, type PointerHost, type PointerLike } from "../../page/src/editing/pointer";
import { hintOf } from "../../page/src/model/hints";
import { childrenOf } from "../../page/src/model/tree";
import type { MapRecord, ViewId } from "../../page/src/model/types";
import { fakeEditor, namedMap, storeOf, type FakeEditor } from "./editing_fixtures";

const W = 40;
const H = 20;

/**
 * A small Classic-like scene builder for the tests: cards W by H, the anchor
 * on the edge facing the parent, the exit point on the far edge; a hint is an
 * offset from the parent's exit point, or `rel` from its anchor when pinned.
 */
function buildScene(map: MapRecord, view: ViewId): SceneLike {
  const info = new Map<string, SceneItemLike>();
  const order: string[] = [];
  const exit = (it: SceneItemLike, side: number): Point => ({ x: it.C.x + (side * W) / 2, y: it.C.y });
  const add = (id: string, parent: SceneItemLike | null) => {
    const node = map.nodes[id];
    const hint = hintOf(node, view) ?? { x: 0, y: 0, side: 1 as const };
    let A: Point;
    let side = 0;
    if (!parent) A = { x: hint.x, y: hint.y };
    else {
      side = hint.side === -1 ? -1 : 1;
      const X = exit(parent, side);
      A = hint.pinned && hint.rel ? { x: parent.A.x + hint.rel.x, y: parent.A.y + hint.rel.y } : { x: X.x + hint.x, y: X.y + hint.y };
    }
    const C = parent ? { x: A.x + (side * W) / 2, y: A.y } : A;
    const it: SceneItemLike = { id, m: { w: W, h: H, portDy: 0, boxed: true }, side, A, C, box: { x: C.x - W / 2, y: C.y - H / 2, w: W, h: H }, parent };
    info.set(id, it);
    order.push(id);
    if (!node.folded) for (const k of childrenOf(id, map)) add(k.id, it);
  };
  add(map.rootId, null);
  return { view, order, info };
}

const layout: DragLayout = {
  buildScene,
  exitPoint: (it, side) => ({ x: it.C.x + (side * W) / 2, y: it.C.y }),
  organicPadL: 4,
  organicGap: 6,
};

/** Root r at 0,0; a (kids a1, a2) and b on the right, 100 units out. */
function sampleMap() {
  const hint = (x: number, y: number, side: 1 | -1 = 1) => ({ viewHints: { classic: { x, y, side }, organic: { x: 9, y: 9, side: 1 as const } } });
  const map = namedMap("m1", [
    ["r", null, "Root", { viewHints: { classic: { x: 0, y: 0, side: 1 } } }],
    ["a", "r", "A", hint(100, -50)],
    ["b", "r", "B", hint(100, 50)],
    ["a1", "a", "A1", hint(40, -20)],
    ["a2", "a", "A2", { ...hint(40, 20), viewHints: { classic: { x: 40, y: 20, side: 1, pinned: true, rel: { x: 80, y: 20 } } } }],
  ]);
  map.view = "classic";
  return map;
}

interface Rig {
  ed: FakeEditor;
  ctl: PointerController;
  cam: Camera;
  calls: string[];
  hit: Hit;
  t: { now: number };
}

function rig(): Rig {
  const ed = fakeEditor(storeOf(sampleMap()));
  const r = { ed, cam: { x: 0, y: 0, scale: 1 }, calls: [], hit: {}, t: { now: 0 } } as unknown as Rig;
  ed.host.scene = () => buildScene(ed.state.store.maps.m1, "classic");
  const host: PointerHost = {
    hitTest: () => r.hit,
    camera: () => r.cam,
    setCamera: (c, moving) => {
      r.cam = c;
      if (moving) r.calls.push("moving");
    },
    cameraRests: () => void r.calls.push("rests"),
    zoomAt: (f) => void r.calls.push("zoomAt:" + f.toFixed(4)),
    canvasOrigin: () => ({ x: 10, y: 20 }),
    setCanvasClass: (n, on) => void r.calls.push((on ? "+" : "-") + n),
    setDraggingNode: () => {},
    fadeMapHint: () => {},
    armTools: () => {},
    hideTools: () => {},
    hover: () => {},
    focusCanvas: () => {},
    capture: () => {},
    release: () => {},
    startEdit: (id) => void r.calls.push("startEdit:" + id),
    renderAfterDrag: () => {},
    clock: () => r.t.now,
    layout,
  };
  r.ctl = new PointerController(ed, host);
  return r;
}

function ev(x: number, y: number, extra: Partial<PointerLike> = {}): PointerLike {
  return { pointerId: 1, pointerType: "mouse", button: 0, clientX: x, clientY: y, preventDefault() {}, stopPropagation() {}, ...extra };
}

function dragNode(r: Rig, id: string, path: [number, number][], mods: Partial<PointerLike> = {}) {
  r.hit = { node: id };
  r.ctl.onPointerDown(ev(500, 500, mods));
  for (const [dx, dy] of path) r.ctl.onPointerMove(ev(500 + dx, 500 + dy));
  const [lx, ly] = path.length ? path[path.length - 1] : [0, 0];
  r.ctl.onPointerUp(ev(500 + lx, 500 + ly));
}

const nodes = (r: Rig) => r.ed.state.store.maps.m1.nodes;
const undoSteps = (r: Rig) => r.ed.history.stackFor("m1").undo.length;

describe("press, drag and tap", () => {
  it.each<[string, [number, number][], number, boolean]>([
    ["a release within 2 px is a tap", [[2, 0]], 0, false],
    ["a 3 px move is a drag", [[3, 0]], 1, true],
    ["a diagonal just past 2 px is a drag", [[1.5, 1.5]], 1, true],
  ])("%s", (_name, path, steps, pinned) => {
    const r = rig();
    dragNode(r, "b", path);
    expect(undoSteps(r)).toBe(steps);
    expect(r.ed.state.selected).toBe("b");
    expect(hintOf(nodes(r).b, "classic")?.pinned === true).toBe(pinned);
    expect(r.ed.log.includes("saveSoon")).toBe(pinned);
  });

  it("a drag pins in the shown drawing only, as an offset from the parent's exit point, and keeps the tree", () => {
    const r = rig();
    const parents = Object.values(nodes(r)).map((n) => n.parent);
    dragNode(r, "b", [[5, 0], [30, 10]]);
    const hint = hintOf(nodes(r).b, "classic")!;
    expect(hint).toMatchObject({ x: 130, y: 60, side: 1, pinned: true, rel: { x: 150, y: 60 } });
    expect(nodes(r).b.viewHints.organic).toEqual({ x: 9, y: 9, side: 1 });
    expect(Object.values(nodes(r)).map((n) => n.parent)).toEqual(parents);
    // The node's box centre moved exactly with the pointer.
    const c = boxCentre(buildScene(r.ed.state.store.maps.m1, "classic").info instanceof Map ? (buildScene(r.ed.state.store.maps.m1, "classic").info as Map<string, SceneItemLike>).get("b")!.box : { x: 0, y: 0, w: 0, h: 0 });
    expect(c).toEqual({ x: 30 + 20 + 100 + 20, y: 60 });
  });

  it("at the camera's scale, screen travel becomes map units", () => {
    const r = rig();
    r.cam = { x: 0, y: 0, scale: 2 };
    dragNode(r, "b", [[40, 20]]);
    expect(hintOf(nodes(r).b, "classic")).toMatchObject({ x: 120, y: 60 });
  });

  it.each<[string, number, 1 | -1]>([
    ["15 units left of the parent's centre flips", -15, -1],
    ["13 units left stays", -13, 1],
  ])("side: %s", (_name, targetX, side) => {
    const r = rig();
    // a's box centre starts at x = 20 + 100 + 20 = 140; the root's at 0.
    dragNode(r, "a", [[targetX - 140, 0]]);
    expect(hintOf(nodes(r).a, "classic")?.side).toBe(side);
    const a1 = hintOf(nodes(r).a1, "classic")!;
    const a2 = hintOf(nodes(r).a2, "classic")!;
    if (side === -1) {
      expect([a1.x, a1.side, a2.x, a2.rel?.x, a2.side]).toEqual([-40, -1, -40, -80, -1]);
    } else {
      expect([a1.x, a1.side, a2.rel?.x]).toEqual([40, 1, 80]);
    }
  });

  it("a group drag moves each highlighted subtree once", () => {
    const r = rig();
    r.ed.state.selectedIds = new Set(["a", "a1", "b"]);
    dragNode(r, "a", [[10, 10]]);
    expect(hintOf(nodes(r).a, "classic")).toMatchObject({ x: 110, y: -40, pinned: true });
    expect(hintOf(nodes(r).b, "classic")).toMatchObject({ x: 110, y: 60, pinned: true });
    // a1 rode along with a: its own hint is untouched.
    expect(hintOf(nodes(r).a1, "classic")).toEqual({ x: 40, y: -20, side: 1 });
    expect(dragRoots(r.ed.state.store.maps.m1, ["a1", "a", "b", "gone"])).toEqual(["a", "b"]);
  });

  it("after a moved drag the dragged subtrees are settled as fixed seeds", () => {
    const r = rig();
    dragNode(r, "a", [[10, 10]]);
    expect(r.ed.log).toContain("settle:a,a1,a2");
  });

  it("a modifier press that takes a node out of the set keeps it primary and starts no drag", () => {
    const r = rig();
    r.ed.state.selectedIds = new Set(["a", "b", "a1"]);
    dragNode(r, "b", [[20, 0]], { shiftKey: true });
    expect([r.ed.state.selected, [...r.ed.state.selectedIds]]).toEqual(["b", ["a", "a1"]]);
    expect(undoSteps(r)).toBe(0);
  });

  it("a modifier press adds a node to the set", () => {
    const r = rig();
    dragNode(r, "b", [], { metaKey: true });
    expect([...r.ed.state.selectedIds]).toEqual(["r", "b"]);
  });
});

describe("double-taps", () => {
  it.each<[string, number, number, boolean]>([
    ["300 ms and 5 px apart open the editor", 300, 5, true],
    ["450 ms apart do not", 450, 5, false],
    ["10 px apart do not", 300, 10, false],
  ])("%s", (_name, ms, px, opens) => {
    const r = rig();
    r.hit = { node: "b" };
    r.ctl.onPointerDown(ev(100, 100));
    r.ctl.onPointerUp(ev(100, 100));
    r.t.now += ms;
    r.ctl.onPointerDown(ev(100 + px, 100));
    r.ctl.onPointerUp(ev(100 + px, 100));
    expect(r.calls.includes("startEdit:b")).toBe(opens);
  });

  it("a double-tap on a bent branch straightens it and announces it", () => {
    const r = rig();
    r.ed.state.store.maps.m1.view = "organic";
    nodes(r).b.viewHints.organic = { x: 9, y: 9, side: 1, bend: 30 };
    r.ed.host.scene = () => {
      const s = buildScene(r.ed.state.store.maps.m1, "classic");
      (s.info as Map<string, SceneItemLike>).get("b")!.S0 = { x: 20, y: 0 };
      return s;
    };
    r.hit = { bend: "b" };
    for (let i = 0; i < 2; i++) {
      r.ctl.onPointerDown(ev(50, 50));
      r.ctl.onPointerUp(ev(50, 50));
      r.t.now += 100;
    }
    expect(hintOf(nodes(r).b, "organic")?.bend).toBeUndefined();
    expect(r.ed.announced).toContain("Branch straightened");
  });
});

describe("bending", () => {
  it("a bend drag of 400 units along the normal stops at 260", () => {
    const r = rig();
    r.ed.state.store.maps.m1.view = "organic";
    r.ed.host.scene = () => {
      const s = buildScene(r.ed.state.store.maps.m1, "classic");
      (s.info as Map<string, SceneItemLike>).get("b")!.S0 = { x: 20, y: 50 }; // chord runs +x, normal (0, 1)
      return s;
    };
    r.hit = { bend: "b" };
    r.ctl.onPointerDown(ev(0, 0));
    r.ctl.onPointerMove(ev(0, 400));
    r.ctl.onPointerUp(ev(0, 400));
    expect(hintOf(nodes(r).b, "organic")?.bend).toBe(260);
    expect(undoSteps(r)).toBe(1);
    expect(bendAfter(0, { x: 0, y: 1 }, 0, -400)).toBe(-260);
  });
});

describe("pan, pinch and wheel", () => {
  it("a tap on the empty canvas clears the selection; a pan moves the camera and saves nothing", () => {
    const r = rig();
    r.hit = {};
    r.ctl.onPointerDown(ev(100, 100));
    r.ctl.onPointerMove(ev(130, 90));
    r.ctl.onPointerUp(ev(130, 90));
    expect([r.cam.x, r.cam.y]).toEqual([30, -10]);
    // The steps leave the camera attributes to the end of the pan.
    expect(r.calls).toEqual(["+grabbing", "moving", "rests", "-grabbing"]);
    expect(r.ed.state.selected).toBe("r");
    expect(r.ed.log.filter((l) => l.startsWith("save"))).toEqual([]);
    r.ctl.onPointerDown(ev(100, 100));
    r.ctl.onPointerUp(ev(101, 100));
    expect([r.ed.state.selected, r.ed.state.selectedIds.size]).toEqual([null, 0]);
    // A tap moved no camera: nothing to write.
    expect(r.calls.slice(4)).toEqual(["-grabbing"]);
  });

  it("a pinch zooms about the midpoint of the two touches, within 0.25 to 2", () => {
    const r = rig();
    r.cam = { x: 50, y: 40, scale: 1 };
    const touch = (id: number, x: number, y: number) => ev(x, y, { pointerId: id, pointerType: "touch" });
    r.hit = {};
    r.ctl.onPointerDown(touch(1, 110, 120));
    r.ctl.onPointerDown(touch(2, 210, 120));
    r.ctl.onPointerMove(touch(2, 310, 120));
    // Distance 100 → 200: scale 2. The midpoint is now (210, 120) on screen, (200, 100) on the canvas;
    // the map point that lay under it before the step, ((200-50)/1, (100-40)/1), still lies under it.
    expect(r.cam.scale).toBe(2);
    expect([(200 - r.cam.x) / r.cam.scale, (100 - r.cam.y) / r.cam.scale]).toEqual([150, 60]);
    r.ctl.onPointerMove(touch(2, 1110, 120));
    expect(r.cam.scale).toBe(2);
    r.ctl.onPointerMove(touch(2, 111, 120));
    expect(r.cam.scale).toBe(0.25);
    expect(r.ed.log.filter((l) => l.startsWith("save"))).toEqual([]);
    const camera = () => r.calls.filter((c) => c === "moving" || c === "rests");
    expect(camera()).toEqual(["moving", "moving", "moving"]);
    r.ctl.onPointerUp(touch(2, 111, 120));
    expect(camera()).toEqual(["moving", "moving", "moving", "rests"]);
  });

  it("a pan cut short by a second touch ends with the camera attributes written", () => {
    const r = rig();
    const touch = (id: number, x: number, y: number) => ev(x, y, { pointerId: id, pointerType: "touch" });
    r.hit = {};
    r.ctl.onPointerDown(touch(1, 100, 100));
    r.ctl.onPointerMove(touch(1, 140, 100));
    r.ctl.onPointerDown(touch(2, 300, 100));
    expect(r.calls).toEqual(["+grabbing", "moving", "-grabbing", "rests"]);
  });

  it("a pinch that cuts a moved drag short schedules a save for the moved pins", () => {
    const r = rig();
    const touch = (id: number, x: number, y: number) => ev(x, y, { pointerId: id, pointerType: "touch" });
    r.hit = { node: "b" };
    r.ctl.onPointerDown(touch(1, 100, 100));
    r.ctl.onPointerMove(touch(1, 140, 100));
    expect(hintOf(nodes(r).b, "classic")?.pinned).toBe(true);
    r.ctl.onPointerDown(touch(2, 300, 100));
    expect(r.ctl.drag).toBeNull();
    expect(r.ed.log).toContain("saveSoon");
    expect(undoSteps(r)).toBe(0);
  });

  it.each([
    [100, "zoomAt:0.8025"],
    [-100, "zoomAt:1.2461"],
  ])("a wheel step of deltaY %d", (deltaY, call) => {
    const r = rig();
    let prevented = false;
    r.ctl.onWheel({ deltaY, clientX: 1, clientY: 2, preventDefault: () => void (prevented = true) });
    expect(r.calls).toEqual([call]);
    expect(prevented).toBe(true);
  });
});

describe("anchorFromCentre", () => {
  const item = (m: Partial<SceneItemLike["m"]>, root = false): SceneItemLike => ({
    id: "x",
    m: { w: 40, h: 20, ...m },
    side: 1,
    A: { x: 0, y: 0 },
    C: { x: 0, y: 0 },
    box: { x: 0, y: 0, w: 0, h: 0 },
    parent: root ? null : ({} as SceneItemLike),
  });
  it.each<[string, SceneItemLike, number, ViewId, Point]>([
    ["the root", item({}, true), 1, "classic", { x: 100, y: 50 }],
    ["Classic, right", item({ portDy: 12.5 }), 1, "classic", { x: 80, y: 62.5 }],
    ["Classic, left", item({ portDy: 0 }), -1, "classic", { x: 120, y: 50 }],
    ["Organic boxed", item({ boxed: true }), -1, "organic", { x: 120, y: 50 }],
    ["Organic word", item({ boxed: false, tw: 30, ascent: 10 }), 1, "organic", { x: 100 - (4 + 15), y: 50 + (6 + 10) / 2 }],
  ])("%s", (_name, it, side, view, expected) => {
    expect(anchorFromCentre(it, { x: 100, y: 50 }, side, view, layout)).toEqual(expected);
  });
});
