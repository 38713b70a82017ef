/**
 * The in-place rename editor: a text field laid over a node's label in the
 * map drawing, or into its outline row. Committing renames (the root renames
 * the map) as one undo step and saves after 250 ms, changed or not.
 */
import { centresWithout } from "../layout/scene";
import { ROOT_DEFAULT } from "../model/vocabulary";
import { addChild } from "./actions";
import { currentMap, nodeIn, type Editor, type EditingState } from "./context";
import { itemOf } from "./geometry";
import type { Camera } from "./pointer";
import { editorPlacement, ROOT_FIELD_ROWS, rootFieldWithRows } from "./rename-geometry";
import { focusKeepingSet } from "./selection";
import { descendantList } from "./structure";
import { MAX_TEXT_LENGTH, cutText } from "./text";
import type { SnapshotLike } from "./undo";
import { noteNodeWrite } from "../model/node-writes";
import { markUntouched } from "./untouched-fields";

/** Animation length when a renamed node's neighbours move, ms. */
export const RENAME_TWEEN_MS = 240;
/** The hint under the map field. */
export const EDITOR_HINT_TEXT = "↵ save · esc cancel";

/**
 * Applies a committed rename of node `id` with the text typed (trimmed and
 * cut to 60 code points). A real change renames the node (and the map, for
 * the root) as one undo step with the snapshot `before` (null: the map as it
 * is just before the rename), settles the node's branch and glides the
 * neighbours; an empty, unchanged or orphaned rename only repaints (unless
 * `repaintUnchanged` is false: the caller shows it then). Both save after
 * 250 ms. Returns whether the text changed.
 */
export function applyRename(ed: Editor, id: string, before: SnapshotLike | null, typed: string, repaintUnchanged = true): boolean {
  const text = cutText(typed);
  const map = currentMap(ed);
  const node = nodeIn(map, id);
  let changed = false;
  if (map && node && text && text !== node.text) {
    // The renamed node is redrawn at its new size in place rather than gliding.
    const all = ed.host.currentCentres();
    const centres = all && centresWithout(all, node.id);
    if (before === null) ed.history.push(map);
    const stamp = ed.now();
    node.text = text;
    node.modified = stamp;
    noteNodeWrite(node.id);
    map.modified = stamp;
    if (node.id === map.rootId) map.name = text;
    if (before !== null) ed.history.push(map, before);
    const seeds = [node.id, ...descendantList(map, node.id)].filter((s) => s !== map.rootId);
    if (seeds.length) ed.host.settle(map, map.view, seeds);
    ed.host.renderAll({ from: centres, ms: RENAME_TWEEN_MS });
    changed = true;
  } else if (repaintUnchanged) {
    ed.host.renderAll();
  }
  ed.save.saveSoon();
  return changed;
}

/** The page side the rename editor needs. */
export interface RenameHost {
  document: Document;
  /**
   * Where the map's field and its hint go: a box of no size at the canvas's
   * top-left corner, so that adding or removing them lays out and repaints
   * only them (an element added to the canvas itself makes WebKit repaint
   * the whole canvas with the drawing in it).
   */
  fieldLayer(): HTMLElement | null;
  /** The outline row of a node, or null. */
  outlineRow(id: string): HTMLElement | null;
  camera(): Camera;
  focusCanvas(): void;
  /** The font family of the labels. */
  fontFamily(): string;
}

/** The editor fields and hints this module put into the page and has not removed yet. */
const madeEditors = new Set<Element>();

/**
 * Removes every rename field and hint from the page. The editor keeps what
 * it made, so this touches those few elements instead of searching a
 * document that holds the whole drawing.
 */
export function removeEditorElements(): void {
  for (const el of madeEditors) {
    // WebKit repaints the whole window when the element holding the focus is taken out of
    // the page; a field blurred first repaints over its own box only.
    if (el === el.ownerDocument.activeElement) (el as HTMLElement).blur();
    el.remove();
  }
  madeEditors.clear();
}

/** The rename editor of one page. */
export class RenameEditor {
  /** Opening the open field changed the selection (the drawing and panels then show it only after a render). */
  private selectionMoved = false;

  constructor(
    private readonly ed: Editor,
    private readonly host: RenameHost,
  ) {}

  private field(): HTMLInputElement | HTMLTextAreaElement | null {
    const doc = this.host.document;
    const open = this.ed.state.editing;
    if (!open) return null;
    const sel = open.mode === "outline" ? ".ol-editor" : "#nodeEditor";
    return doc.querySelector(sel) as HTMLInputElement | HTMLTextAreaElement | null;
  }

  /** Opens the editor on a node ("map" or "outline"; by default the canvas mode). */
  startEdit(id: string, mode?: "map" | "outline"): void {
    const { ed, host } = this;
    const map = currentMap(ed);
    const node = nodeIn(map, id);
    if (!map || !node) return;
    if (ed.state.editing) this.commitEdit();
    const how = mode ?? (ed.state.viewMode === "outline" ? "outline" : "map");
    const { selected, selectedIds } = ed.state;
    focusKeepingSet(ed.state, id);
    // The undo step's snapshot is taken when a changed text is committed, just before the
    // change, so opening the field (after every Tab) takes no capture of the whole map.
    ed.state.editing = { id, mode: how };
    this.selectionMoved = ed.state.selected !== selected || ed.state.selectedIds !== selectedIds;
    ed.host.showEditing(id, this.selectionMoved);
    const doc = host.document;
    if (how === "outline") {
      const row = host.outlineRow(id);
      if (!row) {
        ed.state.editing = null;
        return;
      }
      const label = row.querySelector(".ol-label") as HTMLElement | null;
      if (label) label.style.display = "none";
      const input = doc.createElement("input");
      input.className = "ol-editor";
      input.maxLength = MAX_TEXT_LENGTH;
      input.setAttribute("aria-label", "Rename node");
      input.value = node.text;
      row.appendChild(input);
      madeEditors.add(input);
      this.attach(input, id);
      return;
    }
    ed.host.finishAnimation(id);
    const it = itemOf(ed.host.scene(), id);
    const layer = host.fieldLayer();
    if (!it || !layer) {
      ed.state.editing = null;
      return;
    }
    const isRoot = id === map.rootId;
    const place = editorPlacement(it, host.camera(), isRoot);
    const field = isRoot ? doc.createElement("textarea") : doc.createElement("input");
    if (field instanceof HTMLTextAreaElement) {
      field.rows = 2;
      field.wrap = "soft";
    }
    field.className = "node-editor";
    field.id = "nodeEditor";
    field.maxLength = MAX_TEXT_LENGTH;
    field.setAttribute("aria-label", "Rename node");
    field.value = node.text;
    const s = field.style;
    s.position = "absolute";
    s.left = place.left + "px";
    s.top = place.top + "px";
    s.width = place.width + "px";
    s.height = place.height + "px";
    s.fontSize = place.fontSize + "px";
    s.fontWeight = String(it.m.weight ?? 500);
    s.fontFamily = it.m.family ?? host.fontFamily();
    s.textAlign = "center";
    s.boxSizing = "border-box";
    s.lineHeight = place.lineHeight !== undefined ? place.lineHeight + "px" : "normal";
    s.padding = place.padY + "px 10px";
    s.borderColor = it.m.color || ROOT_DEFAULT;
    layer.appendChild(field);
    madeEditors.add(field);
    const hint = doc.createElement("div");
    hint.className = "editor-hint";
    hint.textContent = EDITOR_HINT_TEXT;
    hint.style.position = "absolute";
    hint.style.left = place.hintX + "px";
    hint.style.top = place.hintTop + "px";
    hint.style.transform = "translateX(-50%)";
    layer.appendChild(hint);
    madeEditors.add(hint);
    // Focused and selected once the hint is in: the focus publishes the menu state, whose query
    // of the field's undo makes the engine restyle the page, and the selection lays it out, so
    // both take in the hint too instead of leaving it to a second pass in the next frame.
    this.attach(field, id);
    if (field instanceof HTMLTextAreaElement && place.height < rootFieldWithRows(place, ROOT_FIELD_ROWS).height) {
      // A one-line root whose text wraps as it is typed gets its second row,
      // growing around the same centre so the text stays over the shape.
      const grown = rootFieldWithRows(place, ROOT_FIELD_ROWS);
      field.addEventListener("input", () => {
        if (field.scrollHeight <= field.clientHeight) return;
        s.top = grown.top + "px";
        s.height = grown.height + "px";
        hint.style.top = grown.hintTop + "px";
      });
    }
  }

  private attach(field: HTMLInputElement | HTMLTextAreaElement, id: string): void {
    markUntouched(field);
    field.addEventListener("keydown", (e) => this.onEditorKeydown(e as KeyboardEvent));
    field.addEventListener("blur", () => {
      if (this.ed.state.editing?.id === id) this.commitEdit();
    });
    field.focus({ preventScroll: true });
    field.select();
  }

  /** Enter commits, Escape cancels, Tab commits and opens a new child "New idea" in the editor. */
  onEditorKeydown(e: KeyboardEvent): void {
    if (e.key !== "Enter" && e.key !== "Escape" && e.key !== "Tab") return;
    // A Tab chord is a menu's (Ctrl+Tab switches tabs): it neither commits nor adds a child here.
    if (e.key === "Tab" && (e.ctrlKey || e.metaKey || e.altKey)) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === "Enter") this.commitEdit();
    else if (e.key === "Escape") this.cancelEdit();
    else {
      const id = this.ed.state.editing?.id ?? this.ed.state.selected;
      this.commitEdit();
      if (!id) return;
      const child = addChild(this.ed, id, "New idea");
      if (child) this.startEdit(child);
    }
  }

  /** Closes the editor and applies its text (trimmed, cut to 60 code points); saves after 250 ms. */
  commitEdit(): void {
    const { ed } = this;
    const open = ed.state.editing;
    if (!open) return;
    const field = this.field();
    const text = field ? field.value : "";
    ed.state.editing = null;
    removeEditorElements();
    const quiet = this.onlyShowsEditing(open);
    if (!applyRename(ed, open.id, null, text, !quiet) && quiet) ed.host.hideEditing(open.id);
    this.host.focusCanvas();
  }

  /** Closes the editor without change. */
  cancelEdit(): void {
    const open = this.ed.state.editing;
    if (!open) return;
    this.ed.state.editing = null;
    removeEditorElements();
    if (this.onlyShowsEditing(open)) this.ed.host.hideEditing(open.id);
    else this.ed.host.renderAll();
    this.host.focusCanvas();
  }

  /**
   * Whether closing the field without a change has only to take back what
   * opening it showed in the drawing: a field in the map whose opening kept
   * the selection. The outline's field replaced a row's label, and a moved
   * selection is still to be shown everywhere: those re-render.
   */
  private onlyShowsEditing(open: EditingState): boolean {
    return open.mode === "map" && !this.selectionMoved;
  }
}
