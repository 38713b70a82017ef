#!/usr/bin/env node
// Builds the editor page, the self-test bundle, the importer bundle and the
// chrome script with esbuild, writes them uncompressed under <out>/page and
// <out>/chrome, and writes <out>/gen/embedded_assets.cpp holding every asset
// compressed with Brotli for the host to serve from the executable.
//
// Usage: node scripts/build-page.mjs [--out build] [--no-embed]
import { build } from "esbuild";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const args = process.argv.slice(2);
const outIndex = args.indexOf("--out");
const out = resolve(outIndex >= 0 ? args[outIndex + 1] : join(root, "build"));
const embed = !args.includes("--no-embed");

async function bundle(entry, { plugins = [], metafile = false } = {}) {
  const result = await build({
    entryPoints: [join(root, entry)],
    plugins,
    metafile,
    absWorkingDir: root,
    bundle: true,
    format: "iife",
    platform: "browser",
    target: ["es2022"],
    write: false,
    // Blanks, comments and redundant syntax go, which shortens what WebKit parses before the
    // first frame; identifiers keep their names, so function names in errors stay readable.
    minifyWhitespace: true,
    minifySyntax: true,
    legalComments: "none",
    charset: "utf8",
    logLevel: "warning",
  });
  return metafile ? result : result.outputFiles[0].text;
}

// The self-test is a bundle of its own (page/src/selftest/entry.ts) that shares the page's module
// instances: each module of the page bundle it imports is taken from the table the page publishes
// (page/src/selftest/shared-modules.ts), which this build fills with exactly those modules.
const SHARED_TABLE = join(root, "page/src/selftest/shared-modules.ts");
const key = (path) => relative(root, path).split(sep).join("/");

/** A plugin giving the shared-module table its entries (none: the table stays empty). */
function sharedTable(paths) {
  return {
    name: "shared-table",
    setup(b) {
      b.onLoad({ filter: /shared-modules\.ts$/ }, (args) => {
        if (args.path !== SHARED_TABLE) return undefined;
        const lines = paths.map((p, i) => `import * as m${i} from ${JSON.stringify(p)};`);
        lines.push(`export const sharedModules: Record<string, unknown> = {${paths.map((p, i) => `${JSON.stringify(key(p))}: m${i}`).join(", ")}};`);
        return { contents: lines.join("\n"), loader: "ts" };
      });
    },
  };
}

/** A plugin that takes every module of `inPage` from the page's table instead of bundling it; `used` collects them. */
function fromPage(inPage, used) {
  return {
    name: "from-page",
    setup(b) {
      b.onResolve({ filter: /^\./ }, async (args) => {
        if (args.pluginData?.fromPage) return undefined;
        const found = await b.resolve(args.path, { kind: args.kind, importer: args.importer, resolveDir: args.resolveDir, pluginData: { fromPage: true } });
        if (found.errors.length || !inPage.has(found.path)) return found;
        used.add(found.path);
        return { path: key(found.path), namespace: "page-module" };
      });
      b.onLoad({ filter: /.*/, namespace: "page-module" }, (args) => ({
        contents: `module.exports = window.__opalWrightSharedModules[${JSON.stringify(args.path)}];`,
        loader: "js",
      }));
    },
  };
}

/** The page script and the self-test bundle. */
async function pageAndSelfTest() {
  const first = await bundle("page/src/main.ts", { plugins: [sharedTable([])], metafile: true });
  const inPage = new Set(Object.keys(first.metafile.inputs).map((p) => resolve(root, p)));
  const used = new Set();
  const selfTest = await bundle("page/src/selftest/entry.ts", { plugins: [fromPage(inPage, used)] });
  const page = await bundle("page/src/main.ts", { plugins: [sharedTable([...used].sort())] });
  return { page, selfTest };
}

/** Makes a script safe to stand inside an inline <script> element. */
function inlineSafe(js) {
  return js.replace(/<\/(script)/gi, "<\\/$1").replace(/<!--/g, "<\\!--");
}

const { page: pageScript, selfTest: selfTestScript } = await pageAndSelfTest();
const importBundle = await bundle("src/import/index.ts");
const chromeScript = await bundle("app-chrome/src/main.ts");
const pageStyle = readFileSync(join(root, "page/style.css"), "utf8");
const chromeStyle = readFileSync(join(root, "app-chrome/chrome.css"), "utf8");
const appIcon = readFileSync(join(root, "data/icons/org.opalwright.Opalwright.svg"), "utf8");

const template = readFileSync(join(root, "page/index.html"), "utf8");
const marks = ["/* page-style */", "/* page-script */"];
for (const m of marks) {
  if (template.split(m).length !== 2) throw new Error(`page/index.html must hold ${m} exactly once`);
}
const indexHtml = template
  .replace("/* page-style */", () => pageStyle)
  .replace("/* page-script */", () => inlineSafe(pageScript));

const files = [
  { dir: "page", name: "index.html", path: "/index.html", mime: "text/html", text: indexHtml },
  { dir: "page", name: "selftest.js", path: "/selftest.js", mime: "text/javascript", text: selfTestScript },
  { dir: "page", name: "import-bundle.js", path: "/import-bundle.js", mime: "text/javascript", text: importBundle },
  { dir: "chrome", name: "chrome.js", path: "chrome.js", mime: "text/javascript", text: chromeScript },
  { dir: "chrome", name: "chrome.css", path: "chrome.css", mime: "text/css", text: chromeStyle },
  // The window icon and the About dialog's logo (the host loads it; the page does not use it).
  { dir: "chrome", name: "app-icon.svg", path: "/app-icon.svg", mime: "image/svg+xml", text: appIcon },
];

for (const f of files) {
  mkdirSync(join(out, f.dir), { recursive: true });
  writeFileSync(join(out, f.dir, f.name), f.text);
}

if (embed) {
  const lines = [
    "// Generated by scripts/build-page.mjs; do not edit.",
    '#include "shell/assets.hpp"',
    "",
    "namespace shell::embedded {",
    "namespace {",
  ];
  const entries = [];
  files.forEach((f, i) => {
    const raw = Buffer.from(f.text, "utf8");
    const packed = brotliCompressSync(raw, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: raw.length },
    });
    const rows = [];
    for (let o = 0; o < packed.length; o += 24) {
      rows.push(Array.from(packed.subarray(o, o + 24), (b) => `${b}`).join(","));
    }
    lines.push(`const unsigned char data${i}[] = {`, rows.join(",\n"), "};");
    entries.push(`  {"${f.path}", "${f.mime}", data${i}, ${packed.length}u, ${raw.length}u},`);
  });
  lines.push("}  // namespace", "", "const Asset kAssets[] = {", ...entries, "};");
  lines.push(`const std::size_t kAssetCount = ${files.length};`, "", "}  // namespace shell::embedded", "");
  mkdirSync(join(out, "gen"), { recursive: true });
  writeFileSync(join(out, "gen", "embedded_assets.cpp"), lines.join("\n"));
}
