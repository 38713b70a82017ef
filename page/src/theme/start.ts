/**
 * Theme and contrast at page start: re-applies the html attribute and class the head
 * script set (and publishes the contrast state), and answers the native menu's contrast
 * relay through the editor's contrast hook.
 */
import { hooks, provideHooks } from "../ui/hooks";
import { renderAll } from "../ui/toolbar";
import { installContrastEvents, setContrastChoice, syncContrastClass, syncThemeAttr } from "./settings";

/** Applies theme and contrast now and wires the contrast relay; once, when the page script starts. */
export function startTheme(): void {
  syncThemeAttr();
  syncContrastClass();
  // The settings menu may provide its own contrast choice later; until then the plain
  // effect applies: store, re-class, publish, repaint.
  provideHooks({ setContrastChoice: (choice) => setContrastChoice(choice, renderAll) });
  installContrastEvents(window, (choice) => hooks.setContrastChoice(choice));
}
