/**
 * The file picker's accept list. Its own module so that the editor page can
 * offer it before the import bundle, which holds the readers, has loaded.
 */
export const IMPORT_ACCEPT =
  ".opml,.md,.markdown,.mm,.xmind,.itmz,.mindnode,.imx,.json,.opalwright,application/json,text/xml,application/xml,.zip,application/zip";
