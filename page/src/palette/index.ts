/**
 * The command palette: its functions for the rest of the page, and
 * `installPalette`, which plugs it into the panels and `window.__mm` and
 * registers its listeners for the page's one wiring pass.
 */
import { automation } from "../boot";
import { addPageListener } from "../editing/wiring";
import { providePanelEditor } from "../panels/editor-calls";
import { closePalette, onPaletteBackdrop, onPaletteClick, onPaletteInput, onPaletteKeydown, openPalette, paletteIsOpen } from "./palette";

export { closePalette, openPalette, paletteIsOpen, renderPalette, runPaletteIndex } from "./palette";
export { buildPaletteSections, paletteActions } from "./sections";

let installed = false;

/** Plugs the palette in; a second call does nothing. Runs before boot. */
export function installPalette(): void {
  if (installed) return;
  installed = true;
  providePanelEditor({ paletteOpen: paletteIsOpen, closePalette });
  automation.openPalette = () => openPalette("");
  automation.closePalette = () => closePalette();
  addPageListener({ target: "bPalette", event: "click", handler: () => openPalette("") });
  addPageListener({ target: "paletteOverlay", event: "pointerdown", handler: onPaletteBackdrop });
  addPageListener({ target: "palSearch", event: "input", handler: onPaletteInput });
  addPageListener({ target: "palSearch", event: "keydown", handler: (e) => onPaletteKeydown(e as KeyboardEvent) });
  addPageListener({ target: "palList", event: "click", handler: onPaletteClick });
}
