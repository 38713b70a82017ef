/**
 * The selection underline of the centre, re-siding a branch in
 * Organic, saved and older maps, the no-glow scan, the Delete dialog and
 * keyboard paths, a new map's rename, and the library sidebar.
 */
import { getView } from "../../camera/camera";
import { automation } from "../../boot";
import { hintOf } from "../../model/hints";
import { childrenOf, descendantsOf } from "../../model/tree";
import type { ViewId } from "../../model/types";
import { closeColorMenu, openColorMenu } from "../../panels/color-menu";
import { confirmOpen } from "../../panels/confirm";
import { panelEditor } from "../../panels/editor-calls";
import { finishTween, setMapView } from "../../paint/tween";
import { hooks } from "../../ui/hooks";
import { currentMap, state } from "../../ui/page-state";
import { newMap } from "../../ui/tabs";
import type { Scene } from "../../layout/scene-types";
import type { CheckList } from "../checks";
import { nodeGroup, type SelfTestTools } from "../tools";
import { focusCanvas, press } from "../page-probe";
import { canvas } from "../drive";
import { chromeShadowSelectors, firstGlow, forceInteractionStates, glowOf, plainSwatch, renameIsOneLine } from "./glow-scan";
import { runLibraryChecks } from "./library";
import { runMapLoadChecks } from "./saved-maps";

const VIEWS: ReadonlyArray<[ViewId, string]> = [
  ["classic", "classic: "],
  ["organic", "organic: "],
];

function show(view: ViewId): void {
  setMapView(view, { instant: true });
  finishTween();
}

function select(id: string): void {
  automation.setSelected(id);
  finishTween();
}

/** The looks of the root's shape parts: class, fill, stroke, stroke width and opacity of each. */
function shapeLooks(rootId: string): string {
  const g = nodeGroup(rootId);
  if (!g) return "";
  return Array.from(g.querySelectorAll(".c-shape, .o-underlay, .sel-chip"))
    .map((el) => {
      const cs = getComputedStyle(el);
      return [el.getAttribute("class"), cs.fill, cs.stroke, cs.strokeWidth, cs.opacity].join(" ");
    })
    .join("|");
}

function underlineChecks(c: CheckList, t: SelfTestTools, view: ViewId, prefix: string): void {
  const map = currentMap()!;
  show(view);
  const places = childrenOf(map.rootId, map)[1]!;
  select(places.id);
  const unselected = shapeLooks(map.rootId);
  select(map.rootId);
  const g = nodeGroup(map.rootId);
  const ul = g?.querySelector<SVGGraphicsElement>(".sel-underline") ?? null;
  const label = g?.querySelector<SVGGraphicsElement>(".node-label") ?? null;
  let ok = !!ul && !!label && !document.querySelector(".root-ring, .root-shine, .node-outer");
  if (ul && label && g) {
    const cs = getComputedStyle(ul);
    const scale = getView().scale;
    const u = ul.getBoundingClientRect();
    const tb = label.getBoundingClientRect();
    const labelBox = label.getBBox();
    const ulBox = ul.getBBox();
    // Both live in the node's body group; compare in its units, and on screen for the width.
    ok =
      ok &&
      parseFloat(cs.strokeWidth) <= 1.6 &&
      cs.filter === "none" &&
      t.sameColor(cs.stroke, getComputedStyle(g).getPropertyValue("--t").trim()) &&
      ulBox.y >= labelBox.y + labelBox.height - 2 &&
      u.left >= tb.left - scale &&
      u.right <= tb.right + scale;
  }
  c.check(prefix + "selected centre gets a thin underline under its words, no ring", ok);

  const halo = Array.from(document.querySelectorAll("#stage text")).some((el) => {
    const cs = getComputedStyle(el);
    return (cs.stroke !== "none" && parseFloat(cs.strokeWidth) > 0) || (cs.textShadow !== "none" && cs.textShadow !== "");
  });
  c.check(prefix + "words have no halo", !halo);

  const selected = shapeLooks(map.rootId);
  select(places.id);
  c.check(prefix + "underline leaves with the selection", !nodeGroup(map.rootId)?.querySelector(".sel-underline"));
  c.check(prefix + "selecting the centre leaves its shape exactly as it was", selected !== "" && selected === unselected);
  select(map.rootId);
}

/** The first right-side main branch with more than one shown child. */
function rightBranch(scene: Scene | null): string | undefined {
  for (const id of scene?.order ?? []) {
    const it = scene!.info.get(id);
    if (it && it.m.depth === 1 && it.side === 1 && it.kids > 1) return id;
  }
  return undefined;
}

function residing(c: CheckList, t: SelfTestTools): void {
  const map = currentMap()!;
  show("organic");
  const scene = state.scene;
  const branch = rightBranch(scene);
  if (!branch || !scene) throw new Error("the demo map has no right-side branch with several children");
  const centre = scene.info.get(map.rootId)!.C;
  const it = scene.info.get(branch)!;
  t.dragNode(branch, -2 * (it.C.x - centre.x) * getView().scale, 0);
  const after = state.scene;
  const moved = after?.info.get(branch);
  c.check(
    "organic: a branch dragged across the centre lands on the left",
    hintOf(map.nodes[branch], "organic")?.side === -1 && !!moved && moved.A.x < centre.x,
  );
  const subtree = [branch, ...descendantsOf(branch, map).filter((id) => id !== branch)];
  const shown = subtree.filter((id) => after?.info.has(id));
  c.check("organic: its whole subtree turns to the new side", shown.length > 1 && shown.every((id) => after!.info.get(id)!.side === -1));
  const away = shown.every((id) => {
    const p = after!.info.get(id)!;
    const tip = p.T ?? p.A;
    return childrenOf(id, map).every((k) => {
      const kit = after!.info.get(k.id);
      return !kit || kit.A.x < tip.x;
    });
  });
  c.check("organic: its children grow away from the word, no loop back", away);
  automation.undo();
  finishTween();
  const back = state.scene;
  c.check("organic: the branch drag undoes", shown.every((id) => back?.info.get(id)?.side === 1) && hintOf(map.nodes[branch], "organic")?.side !== -1);
}

/** Elements a user can focus and see: buttons, fields, focusable elements and drawn nodes. */
function focusables(): HTMLElement[] {
  const list = Array.from(document.querySelectorAll<HTMLElement>("button, input, textarea, select, [tabindex], #stage .node"));
  return list.filter((el) => el.getClientRects().length > 0 && !(el as HTMLButtonElement).disabled && getComputedStyle(el).visibility !== "hidden");
}

function glowScan(c: CheckList, t: SelfTestTools): void {
  const map = currentMap()!;
  const exempt = chromeShadowSelectors();
  const places = childrenOf(map.rootId, map)[1]!;
  let clean = true;
  let oneLine = true;
  for (const [view] of VIEWS) {
    show(view);
    select(places.id);
    if (firstGlow(document, exempt)) clean = false;

    hooks.startRename(places.id);
    const editor = document.querySelector<HTMLElement>(".node-editor");
    editor?.focus({ preventScroll: true });
    if (!editor || firstGlow(document, exempt)) clean = false;
    if (!renameIsOneLine(editor)) oneLine = false;
    panelEditor.cancelEdit();
    hooks.removeEditors();

    const removeForced = forceInteractionStates(t.rules());
    try {
      if (firstGlow(document, exempt, true)) clean = false;
    } finally {
      removeForced();
    }

    for (const el of focusables()) {
      el.focus({ preventScroll: true });
      const near = [el, el.parentElement, ...Array.from(el.querySelectorAll("*"))].filter((n): n is Element => !!n);
      if (near.some((n) => glowOf(n, exempt) !== null)) clean = false;
    }
    focusCanvas();
  }
  select(map.rootId);
  c.check("no glow anywhere: both views × selected/rename/hover/focus", clean);
  c.check("rename field is one 1px line under the words, no frame, in both views", oneLine);

  const node = nodeGroup(places.id);
  if (node) openColorMenu(node, places.id);
  const swatches = Array.from(document.querySelectorAll(".swatch.on, .swatch.inherit.on, .cm-swatch.on, #colorMenu .cm-row .swatch.on"));
  c.check("a selected swatch is a plain outline, not a ring", swatches.length > 0 && swatches.every((s) => plainSwatch(s, exempt)));
  closeColorMenu();
  c.check("no blur filter defined in the svg", !document.querySelector("feGaussianBlur, feDropShadow"));
}

function overlayText(): string {
  return document.querySelector("#confirmOverlay p")?.textContent ?? "";
}

function deleteDialog(c: CheckList): string {
  const map = currentMap()!;
  const leaf = Object.values(map.nodes).find((n) => n.text === "Book flights") ?? Object.values(map.nodes).find((n) => n.id !== map.rootId && childrenOf(n.id, map).length === 0)!;
  const parent = leaf.parent as string;
  const count = Object.keys(map.nodes).length;
  select(leaf.id);
  focusCanvas();
  press(canvas(), "Delete", { code: "Delete" });
  const confirm = () => document.getElementById("bResetConfirm");
  const cancel = () => document.getElementById("bResetCancel");
  c.check("Delete asks first, focus in the dialog", confirmOpen() && document.activeElement === confirm());
  const message = overlayText();

  press(document.activeElement, "Tab", { code: "Tab" });
  const first = document.activeElement === cancel();
  press(document.activeElement, "Tab", { code: "Tab" });
  const second = document.activeElement === confirm();
  press(document.activeElement, "Tab", { shift: true, code: "Tab" });
  c.check("Tab stays inside the Delete dialog", first && second && document.activeElement === cancel());

  const undoDepth = state.undoStacks.get(map.id)?.length ?? 0;
  press(document.activeElement, "z", { meta: true, code: "KeyZ" });
  press(document.activeElement, "z", { ctrl: true, code: "KeyZ" });
  c.check(
    "keys do not reach the map behind the dialog",
    confirmOpen() && Object.keys(map.nodes).length === count && (state.undoStacks.get(map.id)?.length ?? 0) === undoDepth,
  );

  press(document.activeElement, "Escape", { code: "Escape" });
  c.check("Esc cancels Delete", !confirmOpen() && !!map.nodes[leaf.id] && document.activeElement === canvas());

  press(canvas(), "Delete", { code: "Delete" });
  press(document.activeElement, "Enter", { code: "Enter" });
  finishTween();
  c.check("Enter confirms Delete", !confirmOpen() && !map.nodes[leaf.id] && state.selected === parent && document.activeElement === canvas());
  automation.undo();
  finishTween();
  c.check("Delete undoes", !!map.nodes[leaf.id] && Object.keys(map.nodes).length === count);
  return message;
}

function keyboardPaths(c: CheckList, message: string): void {
  const map = currentMap()!;
  const main = childrenOf(map.rootId, map).find((n) => childrenOf(n.id, map).length > 0)!;
  if (!map.nodes[main.id].folded) panelEditor.toggleFold(main.id);
  finishTween();
  select(main.id);
  focusCanvas();
  press(canvas(), "ArrowDown", { code: "ArrowDown" });
  finishTween();
  const firstChild = childrenOf(main.id, map)[0];
  c.check("Down on a folded node unfolds it and picks the first child", !map.nodes[main.id].folded && !!firstChild && state.selected === firstChild.id);

  const folds = Object.values(map.nodes).map((n) => n.folded).join(",");
  const from = state.selected ? state.scene?.info.get(state.selected)?.C : undefined;
  press(canvas(), "ArrowDown", { code: "ArrowDown" });
  finishTween();
  const to = state.selected ? state.scene?.info.get(state.selected)?.C : undefined;
  c.check("Down elsewhere still moves to the word below", !!from && !!to && to.y > from.y && Object.values(map.nodes).map((n) => n.folded).join(",") === folds);

  c.check("delete message uses real quotes", message.includes("\u201C") && !/&(quot|ldquo|#8220|#x201c);|\\u201c/i.test(message));

  select(map.rootId);
  document.getElementById("bFit")?.focus({ preventScroll: true });
  press(document.activeElement, "ArrowDown", { code: "ArrowDown" });
  finishTween();
  c.check("arrows walk the map after a toolbar click", state.selected !== map.rootId && document.activeElement === canvas());
}

/** Runs the frames queued while the scheduler was held, and any they queue, a bounded number of rounds. */
function runHeldFrames(queue: FrameRequestCallback[]): void {
  for (let round = 0; round < 20 && queue.length; round++) {
    const batch = queue.splice(0);
    for (const fn of batch) fn(performance.now());
  }
}

function newMapChecks(c: CheckList, t: SelfTestTools): void {
  const queue: FrameRequestCallback[] = [];
  const realFrame = window.requestAnimationFrame;
  let heldEditor = true;
  window.requestAnimationFrame = (fn: FrameRequestCallback) => {
    queue.push(fn);
    return 0;
  };
  try {
    newMap();
    heldEditor = !!document.querySelector(".node-editor");
    runHeldFrames(queue);
  } finally {
    window.requestAnimationFrame = realFrame;
  }
  finishTween();
  c.check("new map: rename waits for the fit", !heldEditor);
  const map = currentMap()!;
  const editor = document.querySelector<HTMLElement>(".node-editor");
  const label = nodeGroup(map.rootId)?.querySelector(".node-label");
  let centred = false;
  if (editor && label) {
    const e = editor.getBoundingClientRect();
    const l = label.getBoundingClientRect();
    centred = Math.abs(e.left + e.width / 2 - (l.left + l.width / 2)) <= 40 && Math.abs(e.top + e.height / 2 - (l.top + l.height / 2)) <= 30;
  }
  c.check("new map: rename field opens on the centre word", centred);
  const meta = document.getElementById("docMeta")?.textContent ?? "";
  c.check("new map: status says 1 node", meta.startsWith("1 node \u00B7"));
  panelEditor.cancelEdit();
  hooks.removeEditors();
  t.reseed();
}

export function runPersistenceAndDialogChecks(c: CheckList, t: SelfTestTools): void {
  t.reseed();
  for (const [view, prefix] of VIEWS) underlineChecks(c, t, view, prefix);
  residing(c, t);
  runMapLoadChecks(c, t);
  t.reseed();
  glowScan(c, t);
  t.reseed();
  const message = deleteDialog(c);
  keyboardPaths(c, message);
  t.reseed();
  newMapChecks(c, t);
  runLibraryChecks(c, t);
  t.reseed();
}
