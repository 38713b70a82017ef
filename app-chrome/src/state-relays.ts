/**
 * The relays between the editor and the host: three serial state relays to
 * the native menu (app menu, map zoom, contrast), the life-cycle answers, and
 * the host's menu events re-dispatched as window events.
 */

type Invoke = <T = unknown>(command: string, args?: Record<string, unknown>) => Promise<T>;
type Listen = (event: string, handler: (event: { payload: unknown }) => void) => Promise<unknown>;

/** The toast shown when the library cannot be saved before a life-cycle action. */
export const FLUSH_FAILED_TOAST = "Could not save the library. Changes are kept in this window.";

/** Menu commands after which the library is flushed at once. */
const FLUSHING_COMMANDS = new Set(["save", "quit", "close-window", "close-tab"]);

/** What the relays need. */
export interface RelayEnv {
  invoke: Invoke;
  /** The window: editor events are heard and dispatched here. */
  target: EventTarget;
  console: Pick<Console, "error">;
  libraryEnabled(): boolean;
  flushLibrary(): Promise<void>;
  showLibraryToast(message: string): void;
}

/** One serial relay: its queue, ready flag and the key of the last state sent. */
interface Relay {
  queue: Promise<void>;
  ready: boolean;
  lastKey: string;
}

/** The relays; `connectHost` attaches the host listeners (at chrome installation). */
export interface StateRelays {
  connectHost(listen: Listen): void;
  /** For tests: the ready flags. */
  readiness(): { appMenuReady: boolean; mapScaleReady: boolean; contrastReady: boolean };
}

function detailOf(event: Event): unknown {
  return (event as CustomEvent).detail;
}

/** Registers the editor-event listeners now; nothing is sent until a relay is ready. */
export function createStateRelays(env: RelayEnv): StateRelays {
  const { invoke, target, console } = env;
  const appMenu: Relay = { queue: Promise.resolve(), ready: false, lastKey: "" };
  const mapScale: Relay = { queue: Promise.resolve(), ready: false, lastKey: "" };
  const contrast: Relay = { queue: Promise.resolve(), ready: false, lastKey: "" };

  const dispatch = (name: string, detail?: unknown): void => {
    target.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }));
  };

  /** Sends a state unless it equals the last one sent; a failure forgets the key so the same state goes again. */
  const keyedRelay = (relay: Relay, command: string, args: (detail: unknown) => Record<string, unknown>, failure: string) => (event: Event) => {
    const detail = detailOf(event);
    const key = JSON.stringify(detail) ?? "";
    if (!relay.ready || key === relay.lastKey) return;
    relay.lastKey = key;
    relay.queue = relay.queue.then(() =>
      invoke(command, args(detail)).then(
        () => undefined,
        (error) => {
          relay.lastKey = "";
          console.error(failure, error);
        },
      ),
    );
  };

  target.addEventListener(
    "opalwright:app-menu-state",
    keyedRelay(appMenu, "sync_app_menu", (snapshot) => ({ snapshot }), "Could not synchronize app menu"),
  );
  target.addEventListener(
    "opalwright:map-scale-state",
    keyedRelay(mapScale, "sync_map_scale", (state) => ({ ...(state as Record<string, unknown>) }), "Could not sync native map scale menu"),
  );
  target.addEventListener("opalwright:contrast-state", (event) => {
    if (!contrast.ready) return;
    const state = detailOf(event) as Record<string, unknown>;
    contrast.queue = contrast.queue.then(() =>
      invoke("sync_contrast", { ...state }).then(
        () => undefined,
        (error) => console.error("Could not sync native contrast menu", error),
      ),
    );
  });

  const finish = (action: unknown): void => {
    invoke("finish_app_action", { action }).catch((error) => console.error("Could not finish document action", error));
  };

  target.addEventListener("opalwright:app-menu-finish", (event) => {
    const action = detailOf(event);
    if (!env.libraryEnabled()) {
      finish(action);
      return;
    }
    env.flushLibrary().then(
      () => finish(action),
      (error) => {
        console.error("Could not save the library", error);
        env.showLibraryToast(FLUSH_FAILED_TOAST);
        // The window stays open with the unsaved changes in it.
        if (action === "quit" || action === "close-window") finish("show-window");
      },
    );
  });

  const connectHost = (listen: Listen): void => {
    listen("app-menu-command", ({ payload }) => {
      // Native check items toggle themselves when clicked, so the next snapshot must go even if equal.
      appMenu.lastKey = "";
      dispatch("opalwright:app-menu-command", payload);
      dispatch("opalwright:app-menu-request-state");
      if (env.libraryEnabled() && typeof payload === "string" && FLUSHING_COMMANDS.has(payload)) {
        setTimeout(() => {
          env.flushLibrary().catch((error) => console.error("Could not save the library", error));
        }, 0);
      }
    }).then(
      () => {
        appMenu.ready = true;
        dispatch("opalwright:app-menu-request-state");
      },
      (error) => console.error("Could not connect app menu", error),
    );
    listen("map-scale-action", ({ payload }) => dispatch("opalwright:map-scale-action", payload)).then(
      () => {
        mapScale.ready = true;
        dispatch("opalwright:map-scale-request-state");
      },
      (error) => console.error("Could not connect native map scale menu", error),
    );
    listen("contrast-choice", ({ payload }) => dispatch("opalwright:contrast-choice", { choice: payload })).then(
      () => {
        contrast.ready = true;
        dispatch("opalwright:contrast-request-state");
      },
      (error) => console.error("Could not connect native contrast menu", error),
    );
  };

  return {
    connectHost,
    readiness: () => ({ appMenuReady: appMenu.ready, mapScaleReady: mapScale.ready, contrastReady: contrast.ready }),
  };
}
