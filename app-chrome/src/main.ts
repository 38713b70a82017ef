/** The chrome script the host adds to the page: the bridges between the page and the host. */
export {};
