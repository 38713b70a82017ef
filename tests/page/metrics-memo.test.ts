import { describe, expect, it } from "vitest";
import type { ViewId } from "../../page/src/model/types";
import { createLayoutEnv } from "../../page/src/layout/metrics";
import { createTextGeometry } from "../../page/src/layout/text";
import { buildScene } from "../../page/src/layout/scene";
import { ensurePlaced } from "../../page/src/layout/placement";
import { fixedMeasurer } from "./measure-fixture";
import { kyotoMap, testEnv } from "./map-fixture";
import { noteNodeWrite } from "../../page/src/model/node-writes";

const strip = (s: ReturnType<typeof buildScene>) => [...s.info.values()].map((it) => ({ ...it, parent: it.parent?.id }));

describe("metrics memo", () => {
  for (const view of ["classic", "organic"] as ViewId[]) {
    it(`builds the same scenes as without it and follows changes (${view})`, () => {
      const memo = createLayoutEnv(createTextGeometry(fixedMeasurer()), false);
      const a = kyotoMap(view);
      const b = kyotoMap(view);
      ensurePlaced(a, view, { env: memo });
      ensurePlaced(b, view, { env: testEnv() });
      expect(a).toEqual(b);
      expect(strip(buildScene(a, view, { env: memo }))).toEqual(strip(buildScene(b, view, { env: testEnv() })));
      // Text, shape, contrast and depth changes are all seen by the next build.
      for (const m of [a, b]) {
        m.nodes.n2!.text = "A much longer title for the first booking";
        noteNodeWrite("n2");
        m.nodes.n3!.shape = "oval";
        noteNodeWrite("n3");
        m.nodes.n4!.parent = "n1";
        noteNodeWrite("n4");
      }
      memo.crisp = true;
      const plain = testEnv(true);
      expect(strip(buildScene(a, view, { env: memo }))).toEqual(strip(buildScene(b, view, { env: plain })));
    });
  }
});
