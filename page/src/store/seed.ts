/** The demo library shown on a first start, and the empty library shell. */
import { makeMap } from "../model/records";
import type { StoreRecord } from "../model/types";
import { paletteColor } from "../model/vocabulary";

const HOUR = 60 * 60 * 1000;
const DAY = 24 * HOUR;

/** A new demo store of four sample maps (new ids and times on every call). */
export function seedStore(): StoreRecord {
  const kyoto = makeMap(
    "Kyoto in autumn",
    [
      { text: "Before we go", kids: ["Book flights", { text: "Renew passport", kids: ["Photos"] }, "Travel insurance"] },
      {
        text: "Places",
        kids: [
          { text: "Fushimi Inari", note: "Go before 7:00 to avoid the crowd.", kids: ["Torii gates"] },
          "Arashiyama",
          "Philosopher's Path",
          "Kiyomizu-dera",
        ],
      },
      { text: "Food", kids: ["Nishiki market", "Kaiseki dinner", "Kissa coffee"] },
      { text: "Packing", kids: ["Layers", "Walking shoes", "Camera"] },
      { text: "Notes", color: paletteColor(4), kids: ["IC card", "No JR pass"] },
    ],
    0,
    "organic",
  );
  const launch = makeMap(
    "Launch plan",
    [
      { text: "Positioning", kids: ["Audience", "Promise", "Proof"] },
      { text: "Build", kids: ["Editor", "Command palette", "Local files"] },
      { text: "Launch", kids: ["Private beta", "Landing page", "Press kit"] },
      { text: "Measure", kids: ["Activation", "Retention"] },
    ],
    2 * HOUR,
  );
  const reading = makeMap(
    "Reading list",
    [
      { text: "Design", kids: ["Enlightenment", "Quiet objects", "Designing Interfaces"] },
      { text: "Craft", kids: ["Refactoring UI", "Shape Up"] },
      { text: "Notes", kids: ["Keyboard-first", "Local-first"] },
    ],
    DAY,
  );
  const home = makeMap(
    "Home renovation",
    [
      { text: "Kitchen", kids: ["Cabinets", "Lighting"] },
      { text: "Studio", kids: ["Desk", "Shelves"] },
      { text: "Hallway", kids: ["Paint"] },
    ],
    3 * DAY,
  );
  return {
    version: 1,
    activeMapId: kyoto.id,
    openTabs: [kyoto.id, launch.id, reading.id],
    favorites: [launch.id],
    trash: [],
    maps: { [kyoto.id]: kyoto, [launch.id]: launch, [reading.id]: reading, [home.id]: home },
  };
}

/** A new empty library shell: no maps, no tabs, no active map. */
export function emptyLibraryShell(): StoreRecord {
  return { version: 1, activeMapId: "", openTabs: [], favorites: [], trash: [], maps: {} };
}
