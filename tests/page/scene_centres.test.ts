import { describe, expect, it } from "vitest";
import { boxCentre, buildScene, centresWithout, sceneCentres } from "../../page/src/layout/scene";
import { ensurePlaced } from "../../page/src/layout/placement";
import { kyotoMap, makeNodeRecord, testEnv } from "./map-fixture";
import { noteMemberWrite } from "../../page/src/model/node-writes";

describe("the box centres of a scene, read when asked", () => {
  it("give every item's box centre, and only theirs, while later builds make new scenes", () => {
    const map = kyotoMap("organic");
    const env = testEnv();
    ensurePlaced(map, "organic", { env });
    const scene = buildScene(map, "organic", { env });
    const eager = new Map([...scene.info].map(([id, it]) => [id, boxCentre(it.box)]));
    const centres = sceneCentres(scene);
    // An edit and the builds after it do not reach the centres taken before.
    map.nodes.extra = makeNodeRecord("extra", "Extra", map.rootId, 99);
    noteMemberWrite("extra");
    ensurePlaced(map, "organic", { env });
    buildScene(map, "organic", { env });
    expect(new Map(centres)).toEqual(eager);
    expect(centres.size).toBe(eager.size);
    expect(centres.has("extra")).toBe(false);
    expect(centres.get("extra")).toBeUndefined();
    for (const [id, c] of eager) expect(centres.get(id)).toEqual(c);
    expect([...centres.keys()]).toEqual([...eager.keys()]);

    const some = [...eager.keys()][2]!;
    const other = [...eager.keys()][3]!;
    const left = centresWithout(centres, some);
    expect(left.has(some)).toBe(false);
    expect(left.get(some)).toBeUndefined();
    expect(left.size).toBe(eager.size - 1);
    const twice = centresWithout(left, other);
    expect([...twice.keys()]).toEqual([...eager.keys()].filter((id) => id !== some && id !== other));
    expect(sceneCentres(null).size).toBe(0);
  });
});
