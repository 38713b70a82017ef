/**
 * Self-test checks that need a feature built on its own (the inspector, the
 * command palette, the command dispatcher): the tests let them fail only
 * while the page still lacks that feature.
 */
export const NEEDS = {
  inspector: [
    "inspector renders",
    "Pinned shows in the inspector",
    "Document properties show the view switch",
    "view switch sits next to Map/Outline",
    "Document properties switch the view",
    "inspector offers Arrange branch",
    "inspector Arrange branch clears its pin",
    "inspector offers the shapes",
    "a chosen shape shows in Organic",
    "a chosen shape shows in Classic",
  ],
  palette: ["palette opens", "palette has both views and Arrange"],
  dispatcher: ["ctrl-cmd-s toggles the library"],
};

/** The page modules of those features. */
export const FEATURE_DIRS: Record<keyof typeof NEEDS, string> = {
  inspector: "page/src/inspector",
  palette: "page/src/palette",
  dispatcher: "page/src/commands",
};
