/** Reader of Markdown outlines: headings and bullet lists become topics. */
import { importNode, importTree, type ImportTree, type ImportTreeNode } from "../canonical";
import { plainInline } from "./markdown-inline";

/** An open container: a heading with its level, or a bullet with its indentation. */
type Open = { kind: "heading"; level: number; node: ImportTreeNode } | { kind: "bullet"; indent: number; node: ImportTreeNode };

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const BULLET_START = /^\s*[-*+]\s/;
const UNDERLINE = /^(?:=+|-+)$/;
const HEADING = /^(#{1,6})\s+(.*)$/;
const BULLET = /^(\s*)(?:[-*+]|\d+\.)\s+(.*)$/;

/** Whether `line` closes a fence opened with `marker`: same character, at least as long, nothing after but white space. */
function closesFence(line: string, marker: string): boolean {
  const rest = line.replace(/^ +/, "");
  let run = 0;
  while (run < rest.length && rest[run] === marker[0]) run++;
  return run >= marker.length && rest.slice(run).trim() === "";
}

/**
 * The tree of a Markdown text: "#" and underlined headings nest by level,
 * bullets ("-", "*", "+", "1.") by indentation (a tab counts as two spaces)
 * under the nearest heading or less indented bullet. Titles lose their
 * inline markup (see `plainInline`). Fenced code and other lines are
 * skipped. The title is always `hint`; throws "Markdown outline has no
 * headings or bullets." when the text holds neither.
 */
export function parseMarkdown(text: string, hint: string): ImportTree {
  const lines = String(text ?? "").split("\n").map((l) => (l.endsWith("\r") ? l.slice(0, -1) : l));
  const roots: ImportTreeNode[] = [];
  const stack: Open[] = [];
  let fence: string | null = null;

  const attach = (node: ImportTreeNode): void => {
    if (stack.length === 0) roots.push(node);
    else stack[stack.length - 1].node.children.push(node);
  };
  const addHeading = (level: number, headingText: string): void => {
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      if (top.kind === "bullet" || top.level >= level) stack.pop();
      else break;
    }
    const node = importNode(plainInline(headingText.trim()).trim());
    attach(node);
    stack.push({ kind: "heading", level, node });
  };

  for (let i = 0; i < lines.length; i++) {
    // trimEnd, not a /\s+$/ replace: on a line of many blanks the pattern is
    // retried at every blank, which is quadratic in WebKit's engine.
    const line = lines[i].trimEnd();
    if (fence !== null) {
      if (closesFence(line, fence)) fence = null;
      continue;
    }
    const open = FENCE_OPEN.exec(line);
    if (open) {
      fence = open[1];
      continue;
    }
    if (line === "") continue;

    // An underline makes the line above it a heading; a bullet line never is one.
    if (!BULLET_START.test(line) && i + 1 < lines.length) {
      const next = lines[i + 1].trim();
      if (next.length >= 2 && UNDERLINE.test(next)) {
        addHeading(next[0] === "=" ? 1 : 2, line.trim());
        i++;
        continue;
      }
    }

    const heading = HEADING.exec(line.trim());
    if (heading) {
      addHeading(heading[1].length, heading[2]);
      continue;
    }

    const bullet = BULLET.exec(line.replace(/\t/g, "  "));
    if (bullet) {
      const indent = bullet[1].length;
      while (stack.length > 0) {
        const top = stack[stack.length - 1];
        if (top.kind === "bullet" && top.indent >= indent) stack.pop();
        else break;
      }
      const node = importNode(plainInline(bullet[2].trim()).trim());
      attach(node);
      stack.push({ kind: "bullet", indent, node });
    }
    // Any other line (paragraphs, quotes, tables) carries no topic.
  }

  if (roots.length === 0) throw new Error("Markdown outline has no headings or bullets.");
  return importTree(hint, roots);
}
