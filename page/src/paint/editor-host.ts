/**
 * The drawing's side of the editing actions' host: animation, scenes,
 * placement, reveal, repaints, the camera pan and the outline rows, built
 * from the painting modules. The editing module adds the members it owns
 * itself (confirmation sheet, colour menu, active descendant, rename).
 */
import { normView, panToNode } from "../camera/camera";
import type { EditorHost } from "../editing/context";
import { ensurePlaced, settle } from "../layout/placement";
import type { MapRecord, ViewId } from "../model/types";
import { renderOutline } from "../outline/outline";
import { byId, currentMap, state } from "../ui/page-state";
import { renderAll, renderStatus, renderToolbar } from "../ui/toolbar";
import { hooks } from "../ui/hooks";
import { layoutEnv } from "./layout-api";
import { placementRequests, renderMap } from "./render";
import { currentCentres, finishTween, tweenFrom } from "./tween";

/** The members of the editing host that the drawing provides. */
export type PaintingHost = Pick<
  EditorHost,
  | "finishAnimation"
  | "currentCentres"
  | "scene"
  | "ensurePlaced"
  | "settle"
  | "placeNear"
  | "revealOnce"
  | "renderAll"
  | "renderMap"
  | "renderSelection"
  | "tweenFrom"
  | "panToNode"
  | "outlineRows"
  | "scrollRowIntoView"
>;

function outlineRowEls(): HTMLElement[] {
  return Array.from(byId("outline")?.querySelectorAll<HTMLElement>(".ol-row[data-id]") ?? []);
}

/** The drawing's members of the editing host. */
export function paintingHost(): PaintingHost {
  return {
    finishAnimation: () => void finishTween(),
    currentCentres,
    scene() {
      const map = currentMap();
      const scene = state.scene;
      return map && scene && scene.map === map && scene.view === normView(map.view) ? scene : null;
    },
    ensurePlaced: (map: MapRecord, view: ViewId) => ensurePlaced(map, view, { env: layoutEnv(), requests: placementRequests }),
    settle: (map: MapRecord, view: ViewId, seeds: string[], opts?: { fixed?: string[] }) => settle(map, view, seeds, opts ?? {}, layoutEnv()),
    placeNear: (newId: string, nearId: string) => void placementRequests.set(newId, { near: nearId }),
    revealOnce: (id: string) => void state.revealOnce.add(id),
    renderAll,
    renderMap: () => renderMap(),
    renderSelection(opts?: { outline?: boolean }) {
      renderMap();
      renderToolbar();
      hooks.renderInspector();
      if (state.viewMode === "outline") {
        if (opts?.outline) renderOutline();
        else {
          // Only the selection marks change: update the rows in place.
          for (const row of outlineRowEls()) {
            const on = row.dataset.id === state.selected;
            row.classList.toggle("sel", on);
            row.setAttribute("aria-selected", on ? "true" : "false");
          }
        }
      }
      renderStatus();
      hooks.renderLibrary();
    },
    tweenFrom: (centres, ms) => void tweenFrom(centres, ms),
    panToNode,
    outlineRows: () => (state.viewMode === "outline" ? outlineRowEls().map((r) => r.dataset.id as string) : []),
    scrollRowIntoView(id: string) {
      outlineRowEls()
        .find((r) => r.dataset.id === id)
        ?.scrollIntoView({ block: "nearest", inline: "nearest" });
    },
  };
}
