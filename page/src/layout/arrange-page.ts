/**
 * The page's Arrange action: `arrange` wired to the running editor (tween, rename, outline
 * mode, undo, repaint, camera, save and toast). Undo goes through the editor hooks, so the
 * editing module's undo list records the step.
 */
import { fitCameraFor, getView } from "../camera/camera";
import { layoutEnv } from "../paint/layout-api";
import { currentCentres, finishTween, startTween } from "../paint/tween";
import { hooks, provideHooks } from "../ui/hooks";
import { currentMap, state } from "../ui/page-state";
import { renderAll, setView } from "../ui/toolbar";
import { arrange } from "./arrange";

/** Arranges the current map (scope null, unknown or the root) or the branch of `scopeId`. */
export function arrangeOnPage(scopeId: string | null): boolean {
  return arrange(scopeId, {
    currentMap: () => currentMap(),
    env: layoutEnv,
    prepare() {
      finishTween();
      hooks.commitRename();
      if (state.viewMode === "outline") setView("map");
    },
    currentCentres,
    pushUndo(map) {
      hooks.recordUndo(map, hooks.undoSnapshot(map));
    },
    touch(map) {
      map.modified = Date.now();
    },
    repaint: renderAll,
    animate(from, kind) {
      if (kind === "map") startTween(from, { duration: 520, camFrom: getView(), camTo: fitCameraFor(state.scene) });
      else startTween(from, { duration: 480 });
    },
    saveSoon: () => hooks.saveSoon(),
    toast: (message) => hooks.showToast(message),
  });
}

/** Makes Arrange the editor's arrange hook (menus, palette, imports call it). */
export function installArrange(): void {
  provideHooks({ arrange: (id) => void arrangeOnPage(id) });
}
