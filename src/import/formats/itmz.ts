/**
 * The iThoughts reader: archives holding "mapdata.xml", whose top topics
 * are the main topic and any floating topics beside it.
 */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";
import { attr, childElements, decodeText, firstChild, parseXml } from "../xml";
import { readZip, zipText } from "../zip";

function itmzColor(topic: Element): string {
  const color = decodeText(topic.getAttribute("color"));
  // Colours may carry an alpha pair in front; the last six digits are the colour.
  return color.length >= 6 ? `#${color.slice(-6)}` : "";
}

/**
 * One topic. `floatingTop` names an empty floating top topic "Floating
 * topic"; `mark` sets the `floating` field, which only the floating topics
 * placed under the main topic carry.
 */
function itmzNode(topic: Element, floatingTop: boolean, mark = floatingTop): ImportTreeNode {
  const text = decodeText(topic.getAttribute("text")) || (floatingTop ? "Floating topic" : "Untitled");
  return importNode(text, [], {
    note: decodeText(topic.getAttribute("note")),
    link: decodeText(attr(topic, "hyperlink", "link")),
    color: itmzColor(topic),
    ...(mark ? { floating: true } : {}),
  });
}

/** A topic and all topics under it, walked with an explicit stack. */
function itmzTree(top: Element, floatingTop: boolean, mark = floatingTop): ImportTreeNode {
  const root = itmzNode(top, floatingTop, mark);
  const stack: Array<[Element, ImportTreeNode]> = [[top, root]];
  while (stack.length > 0) {
    const [el, node] = stack.pop()!;
    for (const childElement of childElements(el, "topic")) {
      const child = itmzNode(childElement, false);
      node.children.push(child);
      stack.push([childElement, child]);
    }
  }
  return root;
}

/**
 * Reads an iThoughts archive. The main topic is the root; every other top
 * topic follows the root's own children, marked floating when it is.
 * Throws with a message for the user.
 */
export function parseItmz(bytes: Uint8Array, hint: string): ImportTree {
  const table = readZip(bytes);
  const source = zipText(table, "mapdata.xml");
  if (!source) throw new Error("iThoughts file is missing mapdata.xml.");
  const doc = parseXml(source);
  const topicsElement = doc.documentElement ? firstChild(doc.documentElement, "topics") : null;
  if (!topicsElement) throw new Error("iThoughts file has no topics.");
  const tops = childElements(topicsElement, "topic");
  if (tops.length === 0) throw new Error("iThoughts file is empty.");
  const isFloating = (el: Element) => el.getAttribute("floating") === "1";
  const main = tops.find((el) => !isFloating(el)) ?? tops[0];
  // When every top topic floats, the first is the main topic and is not marked.
  const root = itmzTree(main, isFloating(main), false);
  for (const top of tops) {
    if (top !== main) root.children.push(itmzTree(top, isFloating(top)));
  }
  return importTree(hint, [root]);
}
