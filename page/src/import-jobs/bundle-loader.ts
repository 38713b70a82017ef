/**
 * Loading the import bundle (`import-bundle.js`, which publishes
 * `window.OpalwrightImport`). The bundle is large and no frame needs it, so
 * the page loads it once its first frames are on screen, or at once when an
 * import asks for it before then: parsing and running it before the first
 * frame held that frame back by about a tenth of a second.
 */

let loading: Promise<void> | null = null;

/**
 * Adds the bundle's script to the page once; resolves when it has run or
 * failed to load (then imports go on without it: own-format files still
 * import, other formats are refused).
 */
export function loadImportBundle(doc: Document = document): Promise<void> {
  loading ??= new Promise((done) => {
    const script = doc.createElement("script");
    script.src = "import-bundle.js";
    script.addEventListener("load", () => done());
    script.addEventListener("error", () => {
      console.error("The import bundle could not be loaded: only Opalwright files can be imported.");
      done();
    });
    // In the body: the head ends with the chrome's style sheets, which must stay last.
    (doc.body ?? doc.documentElement).appendChild(script);
  });
  return loading;
}

/** Loads the bundle after the next two frames, so the page's first frame does not wait for it. */
export function loadImportBundleAfterFirstFrames(win: Window = window): void {
  win.requestAnimationFrame(() => win.requestAnimationFrame(() => win.setTimeout(() => void loadImportBundle(win.document), 0)));
}
