/** The page's one keyboard handler: decides by the rule table and carries the rule out. */
import { addChild, addSibling, applyColor, deleteNode, deleteSelection, toggleFold } from "./actions";
import { currentMap, nodeIn, type Editor } from "./context";
import { decideKey, type Command, type KeyContext, type KeyInput } from "./keys";
import { moveSpatial } from "./selection";
import { nextPaletteColor } from "./structure";

/** The page side the keyboard reaches beyond the editing actions. */
export interface KeyboardHost {
  context(target: unknown): KeyContext;
  /** Hands the key to the open confirmation sheet. */
  confirmKeydown(event: KeyboardEvent | KeyInput): void;
  /** Runs a command of the page's command dispatcher. */
  command(name: Command): void;
  setMapView(view: "classic" | "organic"): void;
  /** Arrange the branch of `scopeId`, or the whole map without one. */
  arrange(scopeId?: string): void;
  toggleFocusMode(): void;
  mapZoom(action: "reset" | "smaller" | "larger"): void;
  /** Closes the topmost open layer; whether one closed. */
  closeTopLayer(): boolean;
  /** The focused text field gives up the focus. */
  blurField(): void;
  focusCanvas(): void;
  fitView(): void;
  startEdit(id: string): void;
}

/** A key event as the handler sees it (a DOM KeyboardEvent fits). */
export interface KeyEventLike extends KeyInput {
  target: unknown;
  preventDefault(): void;
}

/** `isTypingTarget`: an INPUT or TEXTAREA element, or any element whose content is editable. */
export function isTypingTarget(target: unknown): boolean {
  const el = target as { tagName?: string; isContentEditable?: boolean } | null;
  if (!el || typeof el !== "object") return false;
  const tag = (el.tagName || "").toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA" || el.isContentEditable === true;
}

/** The keydown handler of the document (bubble phase). */
export function onKeydown(ed: Editor, host: KeyboardHost, e: KeyEventLike): void {
  const ctx = host.context(e.target);
  const decision = decideKey(e, ctx);
  const { action } = decision;
  if (decision.preventDefault) e.preventDefault();
  if (decision.focusCanvas) host.focusCanvas();
  const map = currentMap(ed);
  const primaryOrRoot = (): string | null => (nodeIn(map, ed.state.selected) ? ed.state.selected : (map?.rootId ?? null));
  switch (action.kind) {
    case "confirm":
      host.confirmKeydown(e);
      return;
    case "command":
      host.command(action.name);
      return;
    case "view":
      host.setMapView(action.view);
      return;
    case "arrange-branch": {
      const id = ed.state.selected;
      if (map && nodeIn(map, id) && id !== map.rootId) host.arrange(id as string);
      else ed.messages.showToast("Select a branch to arrange");
      return;
    }
    case "arrange-map":
      host.arrange();
      return;
    case "cycle-color": {
      const id = primaryOrRoot();
      if (id && map) applyColor(ed, id, nextPaletteColor(map.nodes[id].color));
      return;
    }
    case "focus-mode":
      host.toggleFocusMode();
      return;
    case "zoom":
      host.mapZoom(action.action);
      return;
    case "escape":
      if (ctx.typing) host.blurField();
      else if (host.closeTopLayer()) e.preventDefault();
      return;
    case "add-child": {
      const id = addChild(ed, primaryOrRoot());
      if (id) host.startEdit(id);
      return;
    }
    case "add-sibling": {
      const id = addSibling(ed, ed.state.selected, action.before);
      if (id) host.startEdit(id);
      return;
    }
    case "fold": {
      const id = primaryOrRoot();
      if (id) toggleFold(ed, id);
      return;
    }
    case "rename": {
      const id = primaryOrRoot();
      if (id) host.startEdit(id);
      return;
    }
    case "delete":
      if (ed.state.selectedIds.size > 1) deleteSelection(ed, false);
      else deleteNode(ed, primaryOrRoot(), false);
      return;
    case "fit":
      host.fitView();
      return;
    case "move":
      moveSpatial(ed, action.direction, toggleFold);
      return;
    default:
      return;
  }
}
