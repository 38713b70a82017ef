/** The user's two direct ways to import: File > Import (a file picker) and dropping a file on the window. */
import { IMPORT_ACCEPT } from "../../../src/import/accept";

/** What the picker and the drop handler need. */
export interface FileInputEnvironment {
  document: Document;
  /** Starts an import of one file without a job id. */
  importBytes: (name: string, bytes: Uint8Array) => unknown;
  /** Shows a failure in a toast that stays long enough to read. */
  showFailure: (message: string) => void;
}

/** The file's bytes; rejects when the file cannot be read. */
function readFileBytes(file: File): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === "function") return file.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

/** Reads one file and hands it to the import, or shows "Could not read <file name>". */
async function importFile(env: FileInputEnvironment, file: File): Promise<void> {
  let bytes: Uint8Array;
  try {
    bytes = await readFileBytes(file);
  } catch {
    env.showFailure(`Could not read ${file.name}`);
    return;
  }
  env.importBytes(file.name, bytes);
}

/**
 * Opens the file picker (File > Import): a hidden one-file input put in the
 * document, removed again on cancel, when no file is chosen, or once the
 * chosen file has been read.
 */
export function importMap(env: FileInputEnvironment): void {
  const input = env.document.createElement("input");
  input.type = "file";
  // The whole list even before the import bundle has loaded: an import waits for the bundle.
  input.accept = IMPORT_ACCEPT;
  input.multiple = false;
  input.style.display = "none";
  input.addEventListener("cancel", () => input.remove());
  input.addEventListener("change", () => {
    const file = input.files && input.files[0];
    if (!file) {
      input.remove();
      return;
    }
    void importFile(env, file).finally(() => input.remove());
  });
  env.document.body.appendChild(input);
  input.click();
}

function carriesFiles(event: DragEvent): boolean {
  const types = event.dataTransfer?.types;
  return !!types && Array.from(types).includes("Files");
}

/**
 * Installs the window's drop handling: a drag that carries files is
 * accepted and a drop imports the first file; other drags (text into a
 * field) keep the web view's own handling. Returns a function that removes it.
 */
export function installFileDrop(target: EventTarget, env: FileInputEnvironment): () => void {
  const over = (e: Event): void => {
    const event = e as DragEvent;
    if (!carriesFiles(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
  };
  const drop = (e: Event): void => {
    const event = e as DragEvent;
    const file = event.dataTransfer?.files?.[0];
    if (!file) return;
    event.preventDefault();
    void importFile(env, file);
  };
  target.addEventListener("dragover", over);
  target.addEventListener("drop", drop);
  return () => {
    target.removeEventListener("dragover", over);
    target.removeEventListener("drop", drop);
  };
}
