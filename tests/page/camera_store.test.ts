import { beforeEach, describe, expect, it } from "vitest";
import { forgetCameras, getView, normView, setCamera, viewKey } from "../../page/src/camera/camera";
import type { StoreRecord } from "../../page/src/model/types";
import { state } from "../../page/src/state";
import { mapOf } from "./model_fixtures";

function storeOf(view: "classic" | "organic"): StoreRecord {
  const map = mapOf([["r", null]]);
  map.view = view;
  return { version: 1, activeMapId: map.id, openTabs: [map.id], favorites: [], trash: [], maps: { [map.id]: map } };
}

beforeEach(() => {
  state.viewports = new Map();
  state.store = storeOf("classic");
});

describe("camera store", () => {
  it("keys cameras by map and drawing, and by a fixed key without a map", () => {
    expect(viewKey()).toBe("m1/classic");
    state.store.maps.m1.view = "bogus" as never;
    expect(viewKey()).toBe("m1/organic");
    expect(viewKey(undefined)).toBe("m1/organic");
    expect(viewKey(null)).toBe("__empty__/map");
    expect(normView("classic")).toBe("classic");
    expect(normView(3)).toBe("organic");
  });

  it("creates a new camera on first use and keeps each drawing's own", () => {
    expect(getView()).toEqual({ x: 0, y: 0, scale: 1 });
    setCamera({ x: 5, y: 6, scale: 1.5 });
    state.store.maps.m1.view = "organic";
    expect(getView()).toEqual({ x: 0, y: 0, scale: 1 });
    state.store.maps.m1.view = "classic";
    expect(getView()).toEqual({ x: 5, y: 6, scale: 1.5 });
    expect([...state.viewports.keys()].sort()).toEqual(["m1/classic", "m1/organic"]);
    forgetCameras("m1");
    expect(state.viewports.size).toBe(0);
  });

  const broken: Array<[string, { x: number; y: number; scale: number }]> = [
    ["a NaN scale", { x: 1, y: 2, scale: Number.NaN }],
    ["a NaN offset", { x: Number.NaN, y: 2, scale: 1 }],
    ["an infinite offset", { x: 1, y: Number.POSITIVE_INFINITY, scale: 1 }],
  ];
  for (const [name, cam] of broken) {
    it(`refuses ${name} and keeps the old camera`, () => {
      setCamera({ x: 10, y: 20, scale: 0.8 });
      expect(setCamera(cam)).toBe(false);
      expect(getView()).toEqual({ x: 10, y: 20, scale: 0.8 });
    });
  }
});
