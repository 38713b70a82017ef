// Every browser test ends with no page having changed a node without a note to the
// node-write journal (the harness turns the checks on in every page it opens).
import { afterEach, expect } from "vitest";
import { unnotedNodeWrites } from "./harness";

afterEach(() => {
  expect(unnotedNodeWrites.splice(0)).toEqual([]);
});
