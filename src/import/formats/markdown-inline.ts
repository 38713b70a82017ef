/**
 * The plain text of a Markdown title: emphasis ("*", "_", "~" runs) loses its
 * delimiters, a code span becomes its content, a link its text and an image
 * its alt text; a backslash before punctuation leaves the punctuation.
 * Anything else stays as written.
 *
 * One pass over the text with small stacks, never a search that starts
 * again over text already read: hostile titles of many megabytes (thousands
 * of "[", "](", "`" or "*") take time in proportion to their length.
 */

const PUNCTUATION = /[!-/:-@[-`{-~]/;
const WHITE = /\s/;

/** A run of one emphasis character; `count` of them are still shown. */
interface Run {
  ch: string;
  count: number;
}

/** The output: plain texts and delimiter runs, joined at the end. */
type Piece = string | Run;

function isWhite(ch: string): boolean {
  return ch === "" || WHITE.test(ch);
}

function isPunctuation(ch: string): boolean {
  return ch !== "" && PUNCTUATION.test(ch);
}

/**
 * Finds the closing backtick run of each opening run: for every run length,
 * the positions of the runs of that length, read forward with a cursor that
 * never goes back.
 */
class BacktickRuns {
  private readonly byLength = new Map<number, { at: number[]; next: number }>();

  constructor(text: string) {
    for (let i = text.indexOf("`"); i >= 0; ) {
      let end = i;
      while (text[end] === "`") end++;
      const length = end - i;
      let runs = this.byLength.get(length);
      if (!runs) this.byLength.set(length, (runs = { at: [], next: 0 }));
      runs.at.push(i);
      i = text.indexOf("`", end);
    }
  }

  /** The start of the first run of `length` backticks after `from`, or -1. */
  closing(length: number, from: number): number {
    const runs = this.byLength.get(length);
    if (!runs) return -1;
    while (runs.next < runs.at.length && runs.at[runs.next] <= from) runs.next++;
    return runs.next < runs.at.length ? runs.at[runs.next] : -1;
  }
}

/**
 * The end (index of the ")") of an inline link's destination and optional
 * title starting after "](" at `from`, or where reading it failed as a
 * negative number (-1 - position).
 */
function linkEnd(text: string, from: number): number {
  let i = from;
  const skipWhite = (): void => {
    while (i < text.length && (text[i] === " " || text[i] === "\t")) i++;
  };
  skipWhite();
  if (text[i] === "<") {
    i++;
    while (i < text.length && text[i] !== ">" && text[i] !== "<") i += text[i] === "\\" ? 2 : 1;
    if (text[i] !== ">") return -1 - i;
    i++;
  } else {
    let depth = 0;
    while (i < text.length && !isWhite(text[i])) {
      const ch = text[i];
      if (ch === "\\") i++;
      else if (ch === "(") depth++;
      else if (ch === ")") {
        if (depth === 0) return i;
        depth--;
      }
      i++;
    }
  }
  skipWhite();
  const quote = text[i];
  if (quote === '"' || quote === "'" || quote === "(") {
    const close = quote === "(" ? ")" : quote;
    i++;
    while (i < text.length && text[i] !== close) i += text[i] === "\\" ? 2 : 1;
    if (i >= text.length) return -1 - i;
    i++;
    skipWhite();
  }
  return text[i] === ")" ? i : -1 - i;
}

/** `text` with its inline Markdown markup removed (see the file comment). */
export function plainInline(text: string): string {
  // Nothing to do for most titles.
  if (!/[*_~`[\\]/.test(text)) return text;
  const pieces: Piece[] = [];
  const openers = new Map<string, Run[]>([
    ["*", []],
    ["_", []],
    ["~", []],
  ]);
  // The pieces of the open "[" and "![".
  const brackets: number[] = [];
  const backticks = new BacktickRuns(text);
  // Link destinations are read at most once: one that failed to read up to
  // here is not read again for a later "](" inside it.
  let failedUpTo = -1;
  let plainFrom = 0;
  const flushPlain = (to: number): void => {
    if (to > plainFrom) pieces.push(text.slice(plainFrom, to));
  };

  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    if (ch === "\\" && isPunctuation(text[i + 1] ?? "")) {
      flushPlain(i);
      pieces.push(text[i + 1]);
      i += 2;
      plainFrom = i;
    } else if (ch === "`") {
      let end = i;
      while (text[end] === "`") end++;
      const close = backticks.closing(end - i, end - 1);
      flushPlain(i);
      if (close < 0) {
        pieces.push(text.slice(i, end));
        i = end;
      } else {
        let code = text.slice(end, close);
        if (code.length > 2 && code.startsWith(" ") && code.endsWith(" ") && code.trim() !== "") code = code.slice(1, -1);
        pieces.push(code);
        i = close + (end - i);
      }
      plainFrom = i;
    } else if (ch === "*" || ch === "_" || ch === "~") {
      let end = i;
      while (text[end] === ch) end++;
      flushPlain(i);
      emphasisRun(text, i, end, pieces, openers.get(ch)!);
      i = end;
      plainFrom = i;
    } else if (ch === "[" || (ch === "!" && text[i + 1] === "[")) {
      flushPlain(i);
      const width = ch === "!" ? 2 : 1;
      brackets.push(pieces.length);
      pieces.push(text.slice(i, i + width));
      i += width;
      plainFrom = i;
    } else if (ch === "]" && brackets.length > 0) {
      // A "]" closes the nearest "[" whether or not a link follows.
      const opener = brackets.pop()!;
      const end = text[i + 1] === "(" && i + 2 > failedUpTo ? linkEnd(text, i + 2) : -1 - i;
      if (end >= 0) {
        flushPlain(i);
        pieces[opener] = "";
        i = end + 1;
        plainFrom = i;
      } else {
        failedUpTo = Math.max(failedUpTo, -1 - end);
        i++;
      }
    } else {
      i++;
    }
  }
  flushPlain(text.length);
  return pieces.map((piece) => (typeof piece === "string" ? piece : piece.ch.repeat(piece.count))).join("");
}

/**
 * Adds the delimiter run text[from, to) to `pieces`, matched against the
 * open runs of its character: a run that can close takes delimiters from
 * the nearest open runs and both lose that many; what is left of a run that
 * can open waits for a later one.
 */
function emphasisRun(text: string, from: number, to: number, pieces: Piece[], open: Run[]): void {
  const ch = text[from];
  const before = text[from - 1] ?? "";
  const after = text[to] ?? "";
  const leftFlanking = !isWhite(after) && (!isPunctuation(after) || isWhite(before) || isPunctuation(before));
  const rightFlanking = !isWhite(before) && (!isPunctuation(before) || isWhite(after) || isPunctuation(after));
  // "_" inside a word (snake_case) is no emphasis.
  const canOpen = ch === "_" ? leftFlanking && (!rightFlanking || isPunctuation(before)) : leftFlanking;
  const canClose = ch === "_" ? rightFlanking && (!leftFlanking || isPunctuation(after)) : rightFlanking;
  const run: Run = { ch, count: to - from };
  pieces.push(run);
  while (canClose && run.count > 0 && open.length > 0) {
    const top = open[open.length - 1];
    const used = Math.min(top.count, run.count);
    top.count -= used;
    run.count -= used;
    if (top.count === 0) open.pop();
  }
  if (canOpen && run.count > 0) open.push(run);
}
