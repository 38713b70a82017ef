/** The page's menus, sheets, layers, node toolbar and context menu. */
export { installPanels, runSettingsEntry } from "./wire";
export { panelEditor, providePanelEditor, type PanelEditor } from "./editor-calls";
export { showConfirmDialog, acceptConfirmDialog, cancelConfirmDialog, onConfirmKeydown } from "./confirm";
export { closeMenus, openSettings, syncThemeMenu, applyTheme, setThemeChoice, applyContrast, setContrastChoice, showAbout } from "./menus";
export { openColorMenu, closeColorMenu } from "./color-menu";
export { closeTopLayer, resetDemo, showConfirm, toggleInspector, toggleLibrary, setFocusMode } from "./layers";
export { nodeToolsTarget, positionNodeTools, setHoverNode, hideNodeTools } from "./node-tools";
export { showContextMenu, hideContextMenu } from "./context-menu";
