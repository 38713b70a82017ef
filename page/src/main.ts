/** The editor page script. */
import "./host/bridge";
import { boot } from "./boot";
import { canvasMeasurer } from "./layout/canvas-measure";
import { createTextGeometry } from "./layout/text";
import { provideLayout } from "./paint/layout-api";
import { loadStore } from "./store/load";
import { isSelfTest } from "./ui/interim";
import { currentMap, state } from "./ui/page-state";

const loaded = loadStore({ selftest: isSelfTest(), globals: window, storage: () => localStorage });
state.store = loaded.store;
state.storageRecovered = loaded.storageRecovered;
const bootMap = currentMap();
state.selected = bootMap ? bootMap.rootId : null;
state.selectedIds = new Set(state.selected ? [state.selected] : []);

const textGeometry = createTextGeometry(canvasMeasurer());
provideLayout({ textWidth: textGeometry.textWidth });

boot();
