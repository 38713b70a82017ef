/**
 * Text fields the page made and filled by script that have taken no edit
 * since. Such a field has no editing history of its own, so the menu can
 * grey out its Undo and Redo without asking the engine. WebKitGTK keeps one
 * history for the whole page, steps of fields already removed included: it
 * answers that a fresh rename field can undo once any earlier rename was
 * typed, and undoing then changes nothing anyone can see. Its answer also
 * costs a round trip to the window's process on every focus.
 */
const untouched = new WeakSet<Element>();

/** Notes `field` as holding only the text the page gave it, until its first edit. */
export function markUntouched(field: HTMLInputElement | HTMLTextAreaElement): void {
  untouched.add(field);
  // On the field itself, so that it runs before the document's listeners publish the menu state for the edit.
  const touched = () => untouched.delete(field);
  field.addEventListener("beforeinput", touched, { once: true });
  field.addEventListener("input", touched, { once: true });
}

/** Whether `el` is a field noted by `markUntouched` that has taken no edit yet. */
export function isUntouched(el: Element | null): boolean {
  return el !== null && untouched.has(el);
}
