/** The library panel: the tree of maps and nodes, its row menu and Trash. */
export { renderSidebar, libRows, libRow, syncLibRoving, focusLibRow, toggleLibRow, focusLibraryMap } from "./sidebar";
export { selectLibRow } from "./select";
export { onLibKeydown } from "./tree-events";
export { openLibMenu, closeLibMenu, runLibMenu, onLibMenuKeydown } from "./lib-menu";
export { askDeleteMap, deleteMap, restoreTrashedMap, askDeleteMapForever } from "./trash";
export { liveMapIds } from "./rows";
