/** Layout: text geometry, both scene builders, placement and Arrange. */
export * from "./fonts";
export * from "./text";
export * from "./constants";
export * from "./scene-types";
export * from "./tree-index";
export * from "./classic";
export * from "./organic";
export * from "./organic-centre";
export * from "./organic-path";
export * from "./smooth-path";
export * from "./scene";
export * from "./tidy";
export * from "./placement";
export * from "./adopt";
export * from "./arrange";
export * from "./number-format";
