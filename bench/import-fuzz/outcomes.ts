/**
 * How an import ended, as the robustness run and the WebKitGTK tests judge
 * it: a map, one of the importers' own messages, a message of the archive
 * inflater or the XML-to-object converter (which reach the user unchanged on
 * the iMindMap graph path), or anything else, which is a fault.
 */

/** The importers' own messages; "#" stands for digits. */
export const OWN_MESSAGES: readonly string[] = [
  "Unsupported file type. Try OPML, Markdown, FreeMind, XMind, iThoughts, MindNode, or Opalwright JSON.",
  "The file declares XML entities, which are not imported.",
  "Could not import archive — it is too large or damaged.",
  "Could not read archive — file is not a valid ZIP.",
  "Invalid XML in file.",
  "OPML has no body.",
  "OPML contains no outlines.",
  "FreeMind file has no root node.",
  "Markdown outline has no headings or bullets.",
  "Could not parse JSON.",
  "Invalid Opalwright map file.",
  "Invalid content.json in XMind file.",
  "Unrecognized XMind JSON structure.",
  "XMind file has no root topic.",
  "XMind XML has no root topic.",
  "Unrecognized XMind file (expected content.json or content.xml).",
  "iThoughts file is missing mapdata.xml.",
  "iThoughts file has no topics.",
  "iThoughts file is empty.",
  "MindNode package is missing contents.xml.",
  "MindNode contents.xml could not be read: Property list is empty.",
  "MindNode contents.xml could not be read: Binary property list is truncated.",
  "MindNode contents.xml could not be read: Binary property list is damaged.",
  "MindNode contents.xml could not be read: Invalid XML in file.",
  "MindNode contents.xml could not be read: The file declares XML entities, which are not imported.",
  "MindNode file has no root node.",
  "MindNode map is nested too deeply to import.",
  "MindNode file has too many topics to import.",
  "Unsupported iMindMap (.imx) file. Export as OPML or XMind to import.",
  "iMindMap file has no recognizable topic tree.",
  "iMindMap file has no topics.",
  "Not an iMindMap .imx archive: missing data.xml",
  "Missing data.xml in .imx",
  "Invalid imx data.xml: missing mmGraphModel/root",
  "iMindMap .imx nesting depth exceeds limit (#)",
  "Nested .imx exceeds max compressed size (#)",
  "data.xml exceeds max size (# > #)",
];

// An inner iMindMap archive shows the archive reader's own messages.
const ZIP_READER = /^(ZIP |Invalid ZIP: |Unsupported ZIP compression method )/;

export type OutcomeKind = "own" | "library" | "other";

/** The kind of a failed import of a file of `format` ("imx" for iMindMap) with this error. */
export function classifyError(format: string, error: { name: string; message: string }): OutcomeKind {
  const message = error.message.replace(/\d+/g, "#");
  if (error.name === "Error" && OWN_MESSAGES.includes(message)) return "own";
  if (format === "imx" && error.name === "ZipLimitError" && ZIP_READER.test(error.message)) return "own";
  if (format === "imx" && error.name === "Error") return "library";
  return "other";
}
