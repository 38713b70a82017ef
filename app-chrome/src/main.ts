/**
 * The chrome script the host adds to the page before any page script runs:
 * the bridges between the editor and the host, the chrome's tooltips and
 * toolbar fitting, the interface scale, and the library synchronisation with
 * the drain of the open-file queue. The editor meets it only through
 * `opalwright:` window events and `window.__opalWright…` globals.
 */
import { installDocumentGuards } from "./document-guards";
import { installChrome, installChromeLooks, type ChromeWindow } from "./install-chrome";
import { createInterfaceScale, type ScaleWindow } from "./interface-scale";
import { createLibrarySync, LIBRARY_FAILURE_TOAST_MS, type LibraryWindow } from "./library-sync";
import { createLibraryView } from "./library-view";
import { applyLights } from "./native-lights";
import { createOpenQueueDrain, installOpenQueueDrain, type ImportQueueWindow } from "./open-queue-drain";
import { createStateRelays } from "./state-relays";

interface HostBridgeLike {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: (event: { payload: unknown }) => void): Promise<unknown>;
}

type PageWindow = Window &
  ChromeWindow &
  ScaleWindow &
  LibraryWindow &
  ImportQueueWindow & {
    __opalWrightHost?: HostBridgeLike;
    __opalWrightApplyLights?: (lights: unknown) => void;
  };

const page = window as unknown as PageWindow;

const invoke = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
  const host = page.__opalWrightHost;
  if (!host) return Promise.reject("The host bridge is not available");
  return host.invoke<T>(command, args);
};

const listen = (event: string, handler: (event: { payload: unknown }) => void): Promise<unknown> => {
  const host = page.__opalWrightHost;
  if (!host) return Promise.reject("The host bridge is not available");
  return host.listen(event, handler);
};

let fitToolbar: () => void = () => {
  // Does nothing until the chrome is installed.
};

const scale = createInterfaceScale({
  invoke,
  win: page,
  root: () => document.documentElement,
  fitToolbar: () => fitToolbar(),
  console,
});

const library = createLibrarySync({
  invoke,
  hostPresent: () => !!page.__opalWrightHost,
  win: page,
  storage: () => window.localStorage,
  storageSetter: Storage.prototype as unknown as { setItem(this: unknown, key: string, value: string): void },
  view: createLibraryView(document, page.__opalWrightPlatform),
  console,
  requestFrame: (callback) => requestAnimationFrame(() => callback()),
  events: window,
  visibility: { hidden: () => document.visibilityState === "hidden", target: document },
});

const drain = createOpenQueueDrain({
  invoke,
  page,
  libraryInUse: () => library.libraryEnabled(),
  libraryReady: () => library.isReady(),
  libraryToast: (message) => library.showLibraryToast(message, LIBRARY_FAILURE_TOAST_MS),
  console,
});

const relays = createStateRelays({
  invoke,
  target: window,
  console,
  libraryEnabled: () => library.libraryEnabled(),
  flushLibrary: () => library.flushLibrary(),
  showLibraryToast: (message) => library.showLibraryToast(message),
});

page.__opalWrightApplyLights = (lights) => applyLights(lights, page.__opalWrightPlatform, document.documentElement, () => fitToolbar());

installDocumentGuards(document, { target: window, scaleStep: (step) => void scale.step(step) });

const parts = {
  doc: document,
  win: page,
  invoke,
  listen,
  console,
  relays,
  scale,
  setFitToolbar: (fit: () => void) => {
    fitToolbar = fit;
  },
  fitToolbar: () => fitToolbar(),
  startLibrary: () => {
    if (library.libraryEnabled()) installOpenQueueDrain(drain, { listen: (event, handler) => listen(event, handler), target: window }, console);
    void library.startLibrary();
  },
};

// The page script announces its start, before its first style pass: the chrome's looks go in then.
window.addEventListener("opalwright:page-start", () => installChromeLooks(parts), { once: true });
const install = (): void => installChrome(parts);

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", install, { once: true });
else install();
