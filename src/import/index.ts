/** The importers of foreign mind-map formats, published to the page. */
export {};
