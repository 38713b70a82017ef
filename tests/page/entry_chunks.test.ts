/**
 * The chunked lists the undo history keeps its node entries in: every list made from another
 * holds exactly what the same changes give a plain array, leaves the list it was made from as
 * it was, and shares each chunk it did not change.
 */
import { describe, expect, it } from "vitest";
import { CHUNK, chunkedOf, flatOf, itemAt, patchedList, type Chunked } from "../../page/src/editing/entry-chunks";
import { seededRandom } from "./helpers/seeded-random";

const items = (n: number, tag = "e") => Array.from({ length: n }, (_, i) => `${tag}${i}`);

describe("chunked entry lists", () => {
  it.each([0, 1, CHUNK - 1, CHUNK, CHUNK + 1, 3 * CHUNK + 5])("hold a list of %i items item for item", (n) => {
    const list = chunkedOf(items(n));
    expect(list.length).toBe(n);
    expect(flatOf(list)).toEqual(items(n));
    for (const i of [0, n - 1, CHUNK - 1, CHUNK, n]) expect(itemAt(list, i)).toBe(items(n)[i]);
    expect(itemAt(list, -1)).toBeUndefined();
  });

  it.each([1, 2, 3])("follow random writes, cuts and additions as a plain array does (seed %i)", (seed) => {
    const rnd = seededRandom(seed);
    let plain = items(2 * CHUNK + 7);
    let list = chunkedOf(plain);
    const kept: Array<[Chunked, string[]]> = [[list, plain.slice()]];
    for (let step = 0; step < 200; step++) {
      const writes = new Map<number, string>();
      // Writes anywhere, the first and the last place among them.
      for (let k = Math.floor(rnd() * 4); k > 0; k--) writes.set(Math.floor(rnd() * plain.length), `w${step}.${k}`);
      if (rnd() < 0.2 && plain.length) writes.set(plain.length - 1, `last${step}`);
      if (rnd() < 0.1 && plain.length) writes.set(0, `first${step}`);
      const keep = rnd() < 0.3 ? Math.max(0, plain.length - Math.floor(rnd() * (CHUNK + 3))) : plain.length;
      const added = rnd() < 0.4 ? items(Math.floor(rnd() * (CHUNK + 3)), `a${step}.`) : [];
      const next = plain.slice();
      for (const [at, item] of writes) next[at] = item;
      plain = next.slice(0, keep).concat(added);
      const made = patchedList(list, writes, keep, added);
      expect(flatOf(made)).toEqual(plain);
      expect(made.length).toBe(plain.length);
      // Every chunk but the last is full, and only chunks a change reached are new.
      made.chunks.forEach((chunk, c) => {
        if (c < made.chunks.length - 1) expect(chunk.length).toBe(CHUNK);
        const from = c * CHUNK;
        const touched = [...writes.keys()].some((at) => at < keep && Math.floor(at / CHUNK) === c) || from + chunk.length > keep || list.chunks[c]?.length !== chunk.length;
        if (!touched) expect(chunk).toBe(list.chunks[c]);
      });
      list = made;
      kept.push([list, plain.slice()]);
    }
    // The lists made on the way still hold what they held.
    for (const [old, want] of kept) expect(flatOf(old)).toEqual(want);
  });

  it("made from a list, take its chunks that hold the same items", () => {
    const before = chunkedOf(items(3 * CHUNK));
    const changed = items(3 * CHUNK);
    changed[CHUNK + 2] = "other";
    const after = chunkedOf(changed, before);
    expect(after.chunks[0]).toBe(before.chunks[0]);
    expect(after.chunks[1]).not.toBe(before.chunks[1]);
    expect(after.chunks[2]).toBe(before.chunks[2]);
    expect(flatOf(after)).toEqual(changed);
    // A shorter last chunk is not taken for a full one.
    expect(chunkedOf(items(3 * CHUNK + 1), chunkedOf(items(3 * CHUNK))).chunks[3]).toEqual(["e192"]);
  });
});
