/**
 * The outline view: one row per visible node of the current map in tree
 * order, with a fold chevron, a colour dot, the title, a note marker and a
 * child count. Every text and attribute value from the map is escaped.
 */
import { childIndex, effectiveColor, effectiveColors, visibleIds } from "../model/tree";
import type { MapRecord, NodeRecord } from "../model/types";
import { ROOT_DEFAULT } from "../model/vocabulary";
import { esc, icon } from "../paint/markup";
import { byId, currentMap, state } from "../ui/page-state";

/** The outline markup of a map (or the empty message without one). */
export function outlineMarkup(map: MapRecord | undefined, selected: string | null): string {
  if (!map || !map.nodes[map.rootId]) return '<div class="ol-empty">Open or create a map to see the outline.</div>';
  const vis = visibleIds(map);
  const kids = childIndex(map);
  // Every row's colour in one pass; asking per node would scan the root's children each time.
  const colors = effectiveColors(map);
  const rows: string[] = [];
  const seen = new Set<string>();
  // An explicit stack keeps deep maps from exhausting the call stack; children
  // are pushed in reverse so they pop in sibling order.
  const stack: Array<{ node: NodeRecord; depth: number }> = [{ node: map.nodes[map.rootId], depth: 0 }];
  while (stack.length) {
    const { node, depth } = stack.pop() as { node: NodeRecord; depth: number };
    if (seen.has(node.id) || !vis.has(node.id)) continue;
    seen.add(node.id);
    const children = kids.get(node.id) ?? [];
    const has = children.length > 0;
    const closed = has && node.folded;
    const isRoot = node.id === map.rootId;
    const color = isRoot ? node.color || ROOT_DEFAULT : (colors.get(node.id) ?? effectiveColor(node.id, map));
    const sel = node.id === selected;
    rows.push(
      `<div class="ol-row${sel ? " sel" : ""}" data-id="${esc(node.id)}" role="treeitem" aria-selected="${sel ? "true" : "false"}" style="padding-left:${10 + 21 * depth}px">` +
        `<button type="button" class="ol-chev${has ? "" : " blank"}${closed ? " closed" : ""}" data-fold="${esc(node.id)}" aria-label="${closed ? "Unfold" : "Fold"}">${icon("chev")}</button>` +
        `<span class="ol-dot" style="background:${esc(color)}"></span>` +
        `<span class="ol-label${isRoot ? " root" : ""}">${esc(node.text)}</span>` +
        (node.note ? `<span class="ol-note" title="${esc(node.note)}">${icon("note")}</span>` : "") +
        (has ? `<span class="ol-count">${children.length}</span>` : "") +
        `</div>`,
    );
    if (!closed) for (let i = children.length - 1; i >= 0; i--) stack.push({ node: children[i], depth: depth + 1 });
  }
  return rows.join("");
}

/** Rebuilds the outline of the current map in the outline element. */
export function renderOutline(): void {
  const el = byId("outline");
  if (el) el.innerHTML = outlineMarkup(currentMap(), state.selected);
}
