/**
 * The DOM side of the library synchronisation: the library toast, the check
 * for open editors and overlays, the library block of the settings menu and
 * the dialog shown when the folder cannot be read.
 */
import type { LibraryChoice, LibraryStatus, LibraryView } from "./library-sync";

const SVG_NS = "http://www.w3.org/2000/svg";

/** In-place editors whose open state holds scans back. */
const EDITOR_SELECTOR = ".node-editor, .tab-editor, .ol-editor";
/** Overlays whose open state holds scans back. */
const BLOCKING_OVERLAYS = ["confirmOverlay", "paletteOverlay", "quickEntryOverlay"];

interface Choice {
  value: LibraryChoice;
  label: string;
  radio: boolean;
}

/**
 * The settings block's library items on `platform`. iCloud Drive exists
 * only on macOS, so elsewhere it is not offered at all, and the folder is
 * shown in the file manager rather than the Finder.
 */
export function libraryChoices(platform: string | undefined): Choice[] {
  const mac = platform === "macos";
  const choices: Choice[] = [
    { value: "local", label: "Documents", radio: true },
    { value: "custom", label: "Choose Folder…", radio: true },
    { value: "reveal", label: mac ? "Reveal in Finder" : "Show in File Manager", radio: false },
  ];
  if (mac) choices.unshift({ value: "icloud", label: "iCloud Drive", radio: true });
  return choices;
}

/** Escapes the characters & < > " ' for text placed into markup. */
export function escapeText(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function checkIcon(doc: Document): SVGSVGElement {
  const svg = doc.createElementNS(SVG_NS, "svg");
  svg.setAttribute("class", "ic");
  svg.setAttribute("aria-hidden", "true");
  const use = doc.createElementNS(SVG_NS, "use");
  use.setAttribute("href", "#i-check");
  svg.appendChild(use);
  return svg;
}

const ACCESS_LAYER_STYLE =
  "position:fixed;inset:0;z-index:100000;display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,.45);padding:24px;";
const ACCESS_CARD_STYLE =
  "max-width:420px;background:var(--bg,#fff);color:var(--fg,#111);border-radius:12px;padding:20px;box-shadow:0 12px 40px rgba(0,0,0,.25);";

/** The library view over the page document `doc`, with the items of `platform`. */
export function createLibraryView(doc: Document, platform: string | undefined): LibraryView {
  let accessLayer: HTMLElement | null = null;
  let accessChoose: (() => Promise<void>) | null = null;

  const byId = (id: string): HTMLElement | null => doc.getElementById(id);

  return {
    showToast(message) {
      const toast = byId("toast");
      if (toast) {
        toast.textContent = message;
        toast.classList.add("show");
      }
      const live = byId("live");
      if (live) live.textContent = message;
    },

    hideToast() {
      byId("toast")?.classList.remove("show");
    },

    editorOrOverlayOpen() {
      if (doc.querySelector(EDITOR_SELECTOR)) return true;
      return BLOCKING_OVERLAYS.some((id) => {
        const overlay = byId(id);
        return overlay !== null && !overlay.hidden;
      });
    },

    installSettings(onChoice) {
      const menu = byId("settingsMenu");
      if (!menu || byId("libraryChoices")) return;
      const block = doc.createElement("div");
      block.id = "libraryChoices";
      const sep = doc.createElement("div");
      sep.className = "sep";
      sep.setAttribute("role", "separator");
      const label = doc.createElement("div");
      label.id = "libraryLabel";
      label.className = "pm-label";
      label.textContent = "Library";
      const path = doc.createElement("div");
      path.id = "libraryPath";
      path.className = "pm-label";
      block.append(sep, label, path);
      for (const choice of libraryChoices(platform)) {
        const button = doc.createElement("button");
        button.type = "button";
        button.setAttribute("role", choice.radio ? "menuitemradio" : "menuitem");
        if (choice.radio) button.setAttribute("aria-checked", "false");
        button.dataset.library = choice.value;
        const check = doc.createElement("span");
        check.className = "mi-check";
        button.append(check, doc.createTextNode(choice.label));
        block.appendChild(button);
      }
      block.addEventListener("click", (event) => {
        const button = (event.target as Element | null)?.closest?.("button[data-library]") as HTMLButtonElement | null;
        if (!button || !block.contains(button) || button.disabled) return;
        // The settings menu's own click handling must not see library buttons.
        event.preventDefault();
        event.stopPropagation();
        onChoice(button.dataset.library as LibraryChoice);
      });
      menu.appendChild(block);
    },

    paint(status: LibraryStatus) {
      const path = byId("libraryPath");
      if (path) path.textContent = status.displayPath || status.path || "";
      const block = byId("libraryChoices");
      if (!block) return;
      const icloud = block.querySelector<HTMLButtonElement>('button[data-library="icloud"]');
      if (icloud) {
        const available = status.icloudAvailable !== false;
        icloud.disabled = !available;
        icloud.title = available ? "Save maps in iCloud Drive" : "iCloud Drive is not available";
      }
      for (const value of ["icloud", "local", "custom"]) {
        const button = block.querySelector<HTMLButtonElement>(`button[data-library="${value}"]`);
        if (!button) continue;
        // The effective kind, not the stored preference, is what is in use.
        const checked = status.kind === value;
        button.setAttribute("aria-checked", checked ? "true" : "false");
        const mark = button.querySelector(".mi-check");
        if (mark) mark.replaceChildren(...(checked ? [checkIcon(doc)] : []));
      }
    },

    showAccessDialog(status, onChoose) {
      accessChoose = onChoose;
      if (!accessLayer) {
        accessLayer = doc.createElement("div");
        accessLayer.id = "libraryAccessBlock";
        accessLayer.setAttribute("role", "alertdialog");
        accessLayer.setAttribute("aria-modal", "true");
        accessLayer.setAttribute("style", ACCESS_LAYER_STYLE);
        accessLayer.addEventListener("click", (event) => {
          const button = (event.target as Element | null)?.closest?.("#libraryAccessChoose") as HTMLButtonElement | null;
          if (!button || button.disabled || !accessChoose) return;
          button.disabled = true;
          void accessChoose().finally(() => {
            button.disabled = false;
          });
        });
        doc.body.appendChild(accessLayer);
      }
      const reason = status.accessError || "Opalwright cannot read your library folder.";
      const folder = status.displayPath || status.path || "";
      accessLayer.innerHTML =
        `<div style="${ACCESS_CARD_STYLE}">` +
        '<div style="font-size:18px;margin-bottom:8px;">Library folder unavailable</div>' +
        `<div style="font-size:14px;line-height:1.45;margin-bottom:8px;">${escapeText(reason)}</div>` +
        `<div style="font-size:13px;opacity:.8;word-break:break-all;overflow-wrap:anywhere;margin-bottom:16px;">${escapeText(folder)}</div>` +
        '<button id="libraryAccessChoose" type="button" style="font-size:14px;padding:8px 14px;">Choose library folder…</button>' +
        "</div>";
      accessLayer.hidden = false;
      accessLayer.style.display = "flex";
    },

    hideAccessDialog() {
      if (!accessLayer) return;
      accessLayer.hidden = true;
      accessLayer.style.display = "none";
    },
  };
}
