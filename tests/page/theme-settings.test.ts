import { describe, expect, it } from "vitest";
import {
  contrastEffective,
  installContrastEvents,
  readContrastChoice,
  readThemeChoice,
  setContrastChoice,
  syncContrastClass,
  syncThemeAttr,
  theme,
  type ContrastState,
  type ThemeWindow,
} from "../../page/src/theme/settings";

/** A window with page storage, media queries and an html element, enough for theming. */
function fakeWindow(stored: Record<string, string>, media: { dark?: boolean; more?: boolean; broken?: boolean } = {}) {
  const classes = new Set<string>();
  const attrs = new Map<string, string>();
  const events = new EventTarget();
  const published: ContrastState[] = [];
  events.addEventListener("opalwright:contrast-state", (e) => published.push((e as CustomEvent<ContrastState>).detail));
  const storage = {
    getItem: (k: string) => {
      if (media.broken) throw new Error("denied");
      return stored[k] ?? null;
    },
    setItem: (k: string, v: string) => {
      stored[k] = v;
    },
  };
  const w = {
    localStorage: storage,
    matchMedia: (q: string) => ({ matches: q.includes("dark") ? !!media.dark : !!media.more }),
    document: {
      documentElement: {
        classList: {
          toggle: (c: string, on: boolean) => (on ? classes.add(c) : classes.delete(c)),
          contains: (c: string) => classes.has(c),
        },
        setAttribute: (k: string, v: string) => attrs.set(k, v),
      },
    },
    getComputedStyle: () => ({ getPropertyValue: () => "  #fafaf8 " }),
    dispatchEvent: (e: Event) => events.dispatchEvent(e),
  } as unknown as ThemeWindow;
  return { w, classes, attrs, events, published, stored };
}

describe("theme and contrast choices", () => {
  const cases: Array<{ stored: Record<string, string>; media?: { dark?: boolean; more?: boolean; broken?: boolean }; theme: string; contrast: string; attr: string; cls: string }> = [
    { stored: { "orbitnotes.theme": "bogus" }, media: { dark: true }, theme: "system", contrast: "crisp", attr: "dark", cls: "contrast-crisp" },
    { stored: { "orbitnotes.theme": "dark" }, theme: "dark", contrast: "crisp", attr: "dark", cls: "contrast-crisp" },
    { stored: { "orbitnotes.theme": "light", "orbitnotes.contrast": "soft" }, media: { dark: true }, theme: "light", contrast: "soft", attr: "light", cls: "contrast-soft" },
    { stored: { "orbitnotes.contrast": "soft" }, media: { more: true }, theme: "system", contrast: "soft", attr: "light", cls: "contrast-crisp" },
    { stored: { "orbitnotes.theme": "dark" }, media: { broken: true, dark: false }, theme: "system", contrast: "crisp", attr: "light", cls: "contrast-crisp" },
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.stored)} ${JSON.stringify(c.media ?? {})}`, () => {
      const f = fakeWindow({ ...c.stored }, c.media);
      expect(readThemeChoice(f.w)).toBe(c.theme);
      expect(readContrastChoice(f.w)).toBe(c.contrast);
      syncThemeAttr(f.w);
      syncContrastClass(f.w);
      expect(f.attrs.get("data-theme")).toBe(c.attr);
      expect([...f.classes]).toEqual([c.cls]);
    });
  }

  it("publishes the stored choice with the forced flag and ignores choices while forced", () => {
    const f = fakeWindow({ "orbitnotes.contrast": "soft" }, { more: true });
    let repaints = 0;
    installContrastEvents(f.events as unknown as Window, (c) => setContrastChoice(c, () => repaints++, f.w), f.w);
    f.events.dispatchEvent(new CustomEvent("opalwright:contrast-request-state"));
    expect(f.published).toEqual([{ choice: "soft", forced: true }]);
    f.events.dispatchEvent(new CustomEvent("opalwright:contrast-choice", { detail: { choice: "crisp" } }));
    expect(repaints).toBe(0);
    expect(f.stored["orbitnotes.contrast"]).toBe("soft");
    expect(contrastEffective(f.w)).toBe("crisp");
  });

  it("applies a valid contrast choice and ignores anything else", () => {
    const f = fakeWindow({});
    let repaints = 0;
    const off = installContrastEvents(f.events as unknown as Window, (c) => setContrastChoice(c, () => repaints++, f.w), f.w);
    f.events.dispatchEvent(new CustomEvent("opalwright:contrast-choice", { detail: { choice: "loud" } }));
    f.events.dispatchEvent(new CustomEvent("opalwright:contrast-choice", { detail: null }));
    expect(repaints).toBe(0);
    f.events.dispatchEvent(new CustomEvent("opalwright:contrast-choice", { detail: { choice: "soft" } }));
    expect(repaints).toBe(1);
    expect(f.stored["orbitnotes.contrast"]).toBe("soft");
    expect([...f.classes]).toEqual(["contrast-soft"]);
    expect(f.published.at(-1)).toEqual({ choice: "soft", forced: false });
    off();
    f.events.dispatchEvent(new CustomEvent("opalwright:contrast-choice", { detail: { choice: "crisp" } }));
    expect(repaints).toBe(1);
  });

  it("builds the theme record with the map background read back from the page", () => {
    const f = fakeWindow({ "orbitnotes.theme": "light", "orbitnotes.contrast": "soft" });
    expect(theme(f.w)).toEqual({ ink: "#1D1D1F", surface: "#FFFFFF", bg: "#fafaf8", dark: false, crisp: false });
  });
});
