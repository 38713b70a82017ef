/**
 * Quick entry's text format: one idea per line, nested by indenting two
 * spaces (a tab counts as two) per level.
 */

/** One line of quick entry and the lines nested under it. */
export interface QuickBranch {
  text: string;
  kids: QuickBranch[];
}

/**
 * The top-level branches of `text`. Blank lines are skipped; a line's level
 * is its leading spaces divided by two, rounded down. A line deeper than the
 * line above becomes that line's child however much deeper it is; a line
 * less indented than every open level joins the nearest open level below.
 */
export function parseQuickEntry(text: string): QuickBranch[] {
  const top: QuickBranch[] = [];
  const stack: { level: number; list: QuickBranch[] }[] = [{ level: -1, list: top }];
  for (const raw of String(text ?? "").split("\n")) {
    const line = raw.replace(/\t/g, "  ");
    if (!line.trim()) continue;
    const indent = line.length - line.replace(/^ +/, "").length;
    const level = Math.floor(indent / 2);
    const branch: QuickBranch = { text: line.trim(), kids: [] };
    while (stack.length > 1 && stack[stack.length - 1].level >= level) stack.pop();
    stack[stack.length - 1].list.push(branch);
    stack.push({ level, list: branch.kids });
  }
  return top;
}

/** The name and main branches of the map made from `branches`: one top line names the map, several make a "Quick map". */
export function quickMapShape(branches: QuickBranch[]): { name: string; branches: QuickBranch[] } {
  if (branches.length === 1) return { name: branches[0].text, branches: branches[0].kids };
  return { name: "Quick map", branches };
}
