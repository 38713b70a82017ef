/** Keyboard shortcut labels and tooltip texts, as the native menu shows its keys. */

/** Key names shown on macOS. */
export const MAC_KEYS: Record<string, string> = {
  "=": "+",
  Backslash: "\\",
  Tab: "\u21E5",
  Return: "\u21A9",
  Backspace: "\u232B",
};

/** Key names shown on other platforms. */
export const PC_KEYS: Record<string, string> = {
  "=": "+",
  Backslash: "\\",
  Tab: "Tab",
  Return: "Enter",
  Backspace: "Backspace",
};

/**
 * The key caps of an accelerator text such as "CmdOrCtrl+Shift+L": on macOS
 * the modifier symbols (Control, Option, Shift, Command, in that order) and
 * the key; elsewhere "Shift", "Ctrl", "Alt", "Super" and the key, in the
 * order the GTK menu bar shows them. An empty or missing accelerator gives [].
 */
export function shortcutKeys(accelerator: string | null | undefined, platform: string | undefined): string[] {
  if (!accelerator) return [];
  const mac = platform === "macos";
  const pieces = accelerator.split("+");
  const key = pieces.length > 0 ? (pieces[pieces.length - 1] as string) : "";
  let command = false;
  let control = false;
  let option = false;
  let shift = false;
  for (const piece of pieces.slice(0, -1)) {
    switch (piece.toLowerCase()) {
      case "cmdorctrl":
        if (mac) command = true;
        else control = true;
        break;
      case "cmd":
      case "command":
      case "super":
      case "meta":
        command = true;
        break;
      case "ctrl":
      case "control":
        control = true;
        break;
      case "alt":
      case "option":
        option = true;
        break;
      case "shift":
        shift = true;
        break;
      default:
        // Unknown modifiers are not shown.
        break;
    }
  }
  const table = mac ? MAC_KEYS : PC_KEYS;
  const shown = Object.prototype.hasOwnProperty.call(table, key) ? (table[key] as string) : key.length === 1 ? key.toUpperCase() : key;
  const caps: string[] = [];
  if (mac) {
    if (control) caps.push("\u2303");
    if (option) caps.push("\u2325");
    if (shift) caps.push("\u21E7");
    if (command) caps.push("\u2318");
  } else {
    if (shift) caps.push("Shift");
    if (control) caps.push("Ctrl");
    if (option) caps.push("Alt");
    if (command) caps.push("Super");
  }
  caps.push(shown);
  return caps;
}

/** The label of an accelerator text: its key caps, run together on macOS and joined with "+" elsewhere ("Shift+Ctrl+L"). */
export function shortcutLabel(accelerator: string | null | undefined, platform: string | undefined): string {
  return shortcutKeys(accelerator, platform).join(platform === "macos" ? "" : "+");
}

/**
 * A tooltip text: `label`, followed by the key in brackets when there is one
 * (the menu key of `command` from `accelerators`, else the page's own key).
 */
export function tipText(
  label: string,
  command: string | null,
  pageKey: string | null,
  accelerators: Record<string, string>,
  platform: string | undefined,
): string {
  let key = command ? shortcutLabel(accelerators[command], platform) : "";
  if (!key && pageKey) key = shortcutLabel(pageKey, platform);
  return key ? `${label} (${key})` : label;
}

/** One row of the toolbar tooltip table: button id, label, menu command, key the page handles itself. */
export interface ToolbarTip {
  id: string;
  label: string;
  command: string | null;
  pageKey: string | null;
}

/** The toolbar's tooltips. */
export const TOOLBAR_TIPS: readonly ToolbarTip[] = [
  { id: "bNewMap", label: "New map", command: "new-map", pageKey: null },
  { id: "bSettings", label: "Settings", command: null, pageKey: null },
  { id: "bAddSibling", label: "New sibling", command: null, pageKey: "Return" },
  { id: "bAddChild", label: "New child", command: null, pageKey: "Tab" },
  { id: "bColor", label: "Branch color", command: "color", pageKey: null },
  { id: "bZoomOut", label: "Zoom out (map)", command: "map-scale-smaller", pageKey: null },
  { id: "bZoomIn", label: "Zoom in (map)", command: "map-scale-larger", pageKey: null },
  { id: "bFit", label: "Fit map", command: "map-scale-fit", pageKey: "0" },
  { id: "bPalette", label: "Command palette", command: "palette", pageKey: null },
  { id: "bInspector", label: "Inspector", command: "inspector", pageKey: null },
  { id: "bNewTab", label: "New tab", command: "new-map", pageKey: null },
];

/** The library toggle's tooltip: "Hide library" unless it is collapsed, with the "library" command's key. */
export function libraryToggleTip(expanded: string | null, accelerators: Record<string, string>, platform: string | undefined): string {
  return tipText(expanded !== "false" ? "Hide library" : "Show library", "library", null, accelerators, platform);
}
