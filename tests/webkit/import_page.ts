/**
 * Running script in a WebKitGTK page that holds the built import bundle,
 * served from build/page on 127.0.0.1 as the Chromium tests serve it. One
 * call is one page load: batch many inputs into one script.
 */
import { servePage } from "../browser/harness";
import { evalInWebKit } from "./driver";

const LOAD_BUNDLE = `await new Promise((ok, fail) => {
  const script = document.createElement("script");
  script.src = "/import-bundle.js";
  script.onload = ok;
  script.onerror = () => fail(new Error("the import bundle did not load"));
  document.documentElement.appendChild(script);
});`;

/**
 * The value of `body` (an async function body) run after the import bundle
 * and `scripts` (page-script sources) in a fresh WebKitGTK page.
 */
export async function runWithImportBundle(body: string, scripts: string[] = [], timeoutMs = 120_000): Promise<unknown> {
  const server = await servePage();
  try {
    return await evalInWebKit({
      url: `${server.url}import-bundle.js`,
      script: [LOAD_BUNDLE, ...scripts, body].join(";\n"),
      timeoutMs,
    });
  } finally {
    await server.close();
  }
}
