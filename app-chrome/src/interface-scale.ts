/**
 * The page's half of the interface scale: the factor `--ui-scale` on the html
 * element, a copy of the page style sheet whose chrome lengths are multiplied
 * by it, and the keyboard steps that ask the host for a new value.
 */
import type { ZoomStep } from "./document-guards";

type Invoke = <T = unknown>(command: string, args?: Record<string, unknown>) => Promise<T>;

/** The smallest interface scale, in per cent. */
export const MIN_SCALE = 80;
/** The largest interface scale, in per cent. */
export const MAX_SCALE = 150;

/**
 * Map selectors: the map has its own zoom, so rules naming these are never
 * scaled. Each stands at the start of the selector text or after white
 * space, a comma, ">", "+", "~" or "(".
 */
export const mapSelector =
  /(?:^|[\s,>+~(])(?:\.node|\.node-editor|\.node-label|\.node-body|\.branch|\.c-[\w-]*|\.o-[\w-]*|\.n-plus[\w-]*|\.n-fold[\w-]*|\.fold-hit|\.sel-chip|\.find-ring|\.editor-hint|\.ghost|\.hit|#stage|\.canvas::?before)(?![\w-])/;

const PX_LENGTH = /(-?(?:\d+(?:\.\d+)?|\.\d+))px\b/g;

/** The parts of a style declaration `scaledRules` reads. */
export interface DeclarationLike {
  readonly length: number;
  item(index: number): string;
  getPropertyValue(property: string): string;
  getPropertyPriority(property: string): string;
}

/** The parts of a CSS rule `scaledRules` reads (style rules, media rules, anything else). */
export interface RuleLike {
  selectorText?: string;
  style?: DeclarationLike;
  media?: { mediaText: string };
  conditionText?: string;
  cssRules?: ArrayLike<RuleLike>;
}

function scaledStyleRule(rule: RuleLike): string | null {
  const selector = rule.selectorText as string;
  if (mapSelector.test(selector)) return null;
  const style = rule.style as DeclarationLike;
  const kept: string[] = [];
  for (let i = 0; i < style.length; i++) {
    const property = style.item(i);
    const value = style.getPropertyValue(property);
    if (!value.includes("px") || value.includes("url(")) continue;
    const scaled = value.replace(PX_LENGTH, "calc($1px * var(--ui-scale))");
    const important = style.getPropertyPriority(property) === "important" ? " !important" : "";
    kept.push(`${property}: ${scaled}${important};`);
  }
  return kept.length > 0 ? `${selector} { ${kept.join(" ")} }` : null;
}

/**
 * The scaled copy of a style sheet's rules: style rules outside the map with
 * their pixel lengths multiplied by `--ui-scale` (declarations without pixel
 * lengths, or with a url, left out; a rule with none left dropped), media
 * rules with their scaled inner rules, every other kind dropped; joined with
 * line breaks.
 */
export function scaledRules(rules: ArrayLike<RuleLike>): string {
  const pieces: string[] = [];
  for (let i = 0; i < rules.length; i++) {
    const rule = rules[i] as RuleLike;
    if (typeof rule.selectorText === "string" && rule.style) {
      const text = scaledStyleRule(rule);
      if (text !== null) pieces.push(text);
    } else if (rule.media && rule.cssRules) {
      const condition = rule.conditionText ?? rule.media.mediaText;
      pieces.push(`@media ${condition} {\n${scaledRules(rule.cssRules)}\n}`);
    }
  }
  return pieces.join("\n");
}

/** The window globals of the interface scale. */
export interface ScaleWindow {
  __opalWrightInterfaceScale?: number;
}

/** The interface scale as the chrome script uses it. */
export interface InterfaceScale {
  percent(): number;
  applyScale(next: number): void;
  /** Queues one keyboard step; the next value is computed when the step runs, so quick presses add up. */
  step(kind: ZoomStep): Promise<void>;
}

/** Makes the interface scale, starting from `window.__opalWrightInterfaceScale` (100 when missing or 0). */
export function createInterfaceScale(env: {
  invoke: Invoke;
  win: ScaleWindow;
  root: () => HTMLElement | null;
  fitToolbar: () => void;
  console: Pick<Console, "error">;
}): InterfaceScale {
  let percent = Number(env.win.__opalWrightInterfaceScale) || 100;
  let queue: Promise<void> = Promise.resolve();

  const applyScale = (next: number): void => {
    percent = next;
    env.win.__opalWrightInterfaceScale = next;
    env.root()?.style.setProperty("--ui-scale", String(next / 100));
    env.fitToolbar();
  };

  const step = (kind: ZoomStep): Promise<void> => {
    queue = queue.then(async () => {
      const next = kind === "reset" ? 100 : Math.min(MAX_SCALE, Math.max(MIN_SCALE, percent + (kind === "larger" ? 10 : -10)));
      try {
        const reply = await env.invoke<number>("set_interface_scale", { percent: next });
        applyScale(Number(reply));
      } catch (error) {
        env.console.error("Could not change interface scale", error);
      }
    });
    return queue;
  };

  return { percent: () => percent, applyScale, step };
}
