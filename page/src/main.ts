/** The editor page script: loads the store and sets up the page state. */
import "./selftest/install-trap";
import "./host/bridge";
import { bindElements } from "./elements";
import { SELFTEST } from "./mode";
import { storeStructureSig } from "./model/signature";
import { initState } from "./state";
import { loadStore } from "./store/load";
import { automation, boot } from "./boot";
import { editorAutomation, installEditing } from "./editing/install";
import { seedStore } from "./store/seed";
import { startTheme } from "./theme/start";
import { installArrange } from "./layout/arrange-page";
import { installPanels } from "./panels";
import { installInspector } from "./inspector";
import { installPageImports } from "./import-jobs/page-install";
import { installPalette } from "./palette";
import { installFind } from "./find";
import { installCommands } from "./commands/install";
import { installSelfTest } from "./selftest/install";

declare global {
  interface Window {
    /** The content signature of a freshly built demo store, for the chrome script. */
    __opalWrightDemoSeedStructureSig?: string;
  }
}

// Built when the chrome script first asks for it (as it merges the library), not before the first paint.
let demoSeedSig: string | undefined;
Object.defineProperty(window, "__opalWrightDemoSeedStructureSig", {
  configurable: true,
  enumerable: true,
  get: () => (demoSeedSig ??= storeStructureSig(seedStore())),
});

// The chrome script, when the host added one, puts in what changes the page's looks now, so the
// first style and layout pass below already has it.
window.dispatchEvent(new Event("opalwright:page-start"));

const loaded = loadStore({ selftest: SELFTEST, globals: window, storage: () => window.localStorage });

initState({
  store: loaded.store,
  storageRecovered: loaded.storageRecovered,
  reducedMotion: typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches,
  els: bindElements(),
});

installEditing();
Object.assign(automation, editorAutomation);
startTheme();
installArrange();
installPanels();
installInspector();
installPageImports();
installPalette();
installFind();
installCommands();
installSelfTest();
boot();
