/** The map document model: records, vocabulary, normalisation, hints, tree queries. */
export * from "./types";
export * from "./vocabulary";
export * from "./ids";
export * from "./basics";
export * from "./records";
export * from "./hints";
export * from "./normalize";
export * from "./tree";
export * from "./signature";
export * from "./dates";
