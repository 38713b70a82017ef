/** Export of the current map as JSON or Markdown, offered as a download. */
import type { MapRecord, NodeRecord } from "../model/types";
import type { ExportEnvironment } from "./environment";
import { hasNode } from "../model/tree";

export type ExportKind = "json" | "md";

/** The download name: the map's name (or "map") with each run of characters other than A-Z, a-z, 0-9, "_", "-" made one "-". */
export function exportFileName(mapName: string, kind: ExportKind): string {
  const base = (mapName || "map").replace(/[^A-Za-z0-9_-]+/g, "-");
  return `${base}.${kind}`;
}

/** The JSON export: {version: 1, map} with the map as held, indented by two spaces, no final line break. */
export function exportJsonText(map: MapRecord): string {
  return JSON.stringify({ version: 1, map }, null, 2);
}

/**
 * The Markdown export: "# " and the map's name, an empty line, then one
 * bullet per node depth first from the root (two spaces per level; the note
 * after " — " when there is one), ending with a line break. Folded branches
 * are included; a node met twice (a parent cycle) is written once.
 */
export function exportMarkdownText(map: MapRecord, childrenOf: (id: string, map: MapRecord) => NodeRecord[]): string {
  const lines = [`# ${map.name}`, ""];
  const root = hasNode(map, map.rootId) ? map.nodes[map.rootId] : undefined;
  const seen = new Set<string>();
  const stack: Array<{ node: NodeRecord; depth: number }> = root ? [{ node: root, depth: 0 }] : [];
  while (stack.length > 0) {
    const { node, depth } = stack.pop()!;
    if (seen.has(node.id)) continue;
    seen.add(node.id);
    const note = node.note ? ` — ${node.note}` : "";
    lines.push(`${"  ".repeat(depth)}- ${node.text}${note}`);
    const kids = childrenOf(node.id, map);
    for (let i = kids.length - 1; i >= 0; i--) stack.push({ node: kids[i], depth: depth + 1 });
  }
  return `${lines.join("\n")}\n`;
}

/**
 * How long the object address of a download stays valid. The web view
 * fetches the blob after the click returns, so releasing it at once can
 * cancel the download.
 */
export const DOWNLOAD_URL_LIFETIME_MS = 10_000;

/** Offers `text` as a download named `fileName` through a temporary link (removed at once), then releases its address. */
export function downloadText(env: ExportEnvironment, fileName: string, text: string, type: string): void {
  const url = env.createObjectURL(new Blob([text], { type }));
  try {
    const link = env.document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.style.display = "none";
    env.document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    setTimeout(() => env.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  }
}

/**
 * Downloads the current map as JSON or Markdown; nothing without a current
 * map. Without a host that reports the download it shows "Exported <file
 * name>" at once (the browser alone does not say where the file went).
 */
export function exportMap(env: ExportEnvironment, kind: ExportKind): void {
  const map = env.currentMap();
  if (!map) return;
  const fileName = exportFileName(map.name, kind);
  if (kind === "json") downloadText(env, fileName, exportJsonText(map), "application/json");
  else downloadText(env, fileName, exportMarkdownText(map, env.childrenOf), "text/markdown");
  if (!env.hostReportsDownloads()) env.showToast(`Exported ${fileName}`);
}

/** Where the host put a download, or why it could not: file and folder names, and the reason of a failure. */
export interface DownloadReport {
  file?: unknown;
  folder?: unknown;
  reason?: unknown;
}

/** A report's field when it is text, else "". */
function reported(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The toast for a download the host finished: "Exported Plan.md to Downloads". */
export function downloadFinishedText(report: DownloadReport): string {
  const file = reported(report.file) || "the map";
  const folder = reported(report.folder);
  return folder ? `Exported ${file} to ${folder}` : `Exported ${file}`;
}

/** The toast for a download the host could not finish: "Could not export Plan.md: <reason>". */
export function downloadFailedText(report: DownloadReport): string {
  const file = reported(report.file) || "the map";
  const reason = reported(report.reason);
  return reason ? `Could not export ${file}: ${reason}` : `Could not export ${file}`;
}
