/** Reader of the program's own map JSON: library map files, exports and bare map records. */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const hasOwn = (obj: object, key: string): boolean => Object.prototype.hasOwnProperty.call(obj, key);

/**
 * The map inside a parsed own-format value: its `map` member when present
 * (the file wrapper {version, map}), else the value itself.
 */
export function unwrapMapValue(value: unknown): unknown {
  return isObject(value) && hasOwn(value, "map") ? value.map : value;
}

/**
 * The tree of an own-format map text, rebuilt like a foreign import: stored
 * texts, notes, colours and folding are kept; ids, hints, shapes and times
 * are not. Children are the nodes whose `parent` names the node, by `order`
 * (equal orders keep `nodes` order). A node met a second time (a parent
 * cycle through the root) is left out, so the walk always ends. Throws
 * "Could not parse JSON." or "Invalid Opalwright map file.".
 */
export function parseOpalwrightJson(text: string): ImportTree {
  let value: unknown;
  try {
    value = JSON.parse(String(text ?? ""));
  } catch {
    throw new Error("Could not parse JSON.");
  }
  const map = unwrapMapValue(value);
  if (!isObject(map) || !isObject(map.nodes) || typeof map.rootId !== "string" || !hasOwn(map.nodes, map.rootId)) {
    throw new Error("Invalid Opalwright map file.");
  }
  const nodes = map.nodes;
  const rootId = map.rootId;

  // Children by parent id in one pass, sorted by order (stable sort keeps nodes order for ties).
  const kids = new Map<string, Array<{ id: string; order: number }>>();
  for (const id of Object.keys(nodes)) {
    const rec = nodes[id];
    if (!isObject(rec) || typeof rec.parent !== "string") continue;
    const order = typeof rec.order === "number" && Number.isFinite(rec.order) ? rec.order : 0;
    let list = kids.get(rec.parent);
    if (!list) kids.set(rec.parent, (list = []));
    list.push({ id, order });
  }
  for (const list of kids.values()) list.sort((a, b) => a.order - b.order);

  const toNode = (id: string): ImportTreeNode => {
    const rec = isObject(nodes[id]) ? (nodes[id] as Json) : {};
    return importNode(rec.text, [], { note: rec.note, color: rec.color, folded: rec.folded });
  };
  const root = toNode(rootId);
  const seen = new Set<string>([rootId]);
  const stack: Array<{ id: string; node: ImportTreeNode }> = [{ id: rootId, node: root }];
  while (stack.length > 0) {
    const { id, node } = stack.pop()!;
    for (const kid of kids.get(id) ?? []) {
      if (seen.has(kid.id)) continue;
      seen.add(kid.id);
      const child = toNode(kid.id);
      node.children.push(child);
      stack.push({ id: kid.id, node: child });
    }
  }

  const rootRec = nodes[rootId] as Json;
  const name = typeof map.name === "string" && map.name !== "" ? map.name : "";
  const rootText = isObject(rootRec) && rootRec.text !== undefined && rootRec.text !== null ? String(rootRec.text) : "";
  return importTree(name || rootText, [root]);
}
