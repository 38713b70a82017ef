/**
 * Committing whatever the user is still typing into the document and saving
 * it at once, as the document commands and the imports need before they
 * change the store.
 */
import { MODAL_OVERLAYS } from "../commands/dispatcher";
import { hooks } from "./hooks";
import { commitTabEdit } from "./tabs";

/** True when any modal overlay exists and is not hidden. */
export function menuModalOpen(doc: Document = document): boolean {
  return MODAL_OVERLAYS.some((id) => {
    const el = doc.getElementById(id);
    return !!el && !el.hidden;
  });
}

/**
 * Commits the open node rename, the open tab rename and the inspector's
 * pending undo step, then saves at once.
 * Answers false straight away, committing nothing, while a modal overlay is
 * open; otherwise the save's success, or true whatever the save gave when
 * `requireSave` is false (an import or export goes ahead even when the save
 * failed, so that nothing the user brings in or takes out is held back).
 */
export function flushActiveDocument(requireSave = true, doc: Document = document): boolean {
  if (menuModalOpen(doc)) return false;
  hooks.commitRename();
  commitTabEdit();
  hooks.commitInspectorSnapshot();
  const saved = hooks.saveNow();
  return requireSave ? saved : true;
}
