/**
 * The seven small files the self-test imports, one per format the page reads.
 * Written by scripts/make-import-fixtures.mjs; archives are base64 of a
 * deflated zip. `keeps` is a text that must survive the import, `min` the
 * fewest nodes the imported map may have.
 */

export interface ImportFixture {
  /** The short name used in the check names. */
  name: string;
  /** The file name handed to the importer (its extension picks the format). */
  file: string;
  /** The file's text, for text formats. */
  text?: string;
  /** The file's bytes as base64, for archives. */
  base64?: string;
  keeps: string;
  min: number;
}

export const IMPORT_FIXTURES: readonly ImportFixture[] = [
  {"name":"opml","file":"t.opml","text":"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head><title>Import Root</title></head><body><outline text=\"Import Root\"><outline text=\"OPML-A\"/></outline></body></opml>\n","keeps":"OPML-A","min":2},
  {"name":"markdown","file":"t.md","text":"# Import Root\n\n- MD-One\n","keeps":"MD-One","min":2},
  {"name":"freemind","file":"t.mm","text":"<map version=\"1.0.1\"><node TEXT=\"MM Root\"><node TEXT=\"MM-Branch\"/></node></map>\n","keeps":"MM-Branch","min":2},
  {"name":"imx","file":"t.imx","text":"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map><node text=\"IMX Root\"><node text=\"IMX-Twig\"/></node></map>\n","keeps":"IMX-Twig","min":2},
  {"name":"xmind","file":"t.xmind","base64":"UEsDBBQAAAAIAAAAIVj85IxBkwAAAAABAAAMAAAAY29udGVudC5qc29uVY67DsMgDEV/BXlOKnXN1r1d0g6Vqg4I3GIJ4Sh4i/j34jwkOjCcyz1cXguQhwFyQJT+DB24aHM+kspCErHyXdloY2aWB0/kYNhtUeo1b4TnjZI34xa6QNHPmFSxItYFrOKxvvkRP61/VSzd/wR9Q9sZd04sWD+9wBQtrSOOk2CS2rkYvTWcjAQ06wsnKKW89fwAUEsBAhQAFAAAAAgAAAAhWPzkjEGTAAAAAAEAAAwAAAAAAAAAAAAAAAAAAAAAAGNvbnRlbnQuanNvblBLBQYAAAAAAQABADoAAAC9AAAAAAA=","keeps":"Left","min":3},
  {"name":"mindnode","file":"t.mindnode","base64":"UEsDBBQAAAAIAAAAIVjD4PDU+QAAAOMBAAAMAAAAY29udGVudHMueG1shZBBT8MwDIXv/RUm99ZwQyjrNNYhTSpbBd2BY9VELKKLq9Si7N+TbO0qEGinWN/ze3Ys51+HBj616wzZmbhLbgVoW5My9n0mduVTfC/maSRvsu2yfCtW0DamYyh2j/l6CSJGXLRtoxGzMoMiX7+W4DMQVxsBYs/cPiD2fZ9UoSup6RAaOywctdrxMfdhsTckipXwY87pP9bxVJma0whAfuhj6ohYYqgCGaVBZMONPquyY+c/kT4bqzakNLycjAOdLPXeNMppe8n0vHKuGupxxn/xW+vBUEuc1rnmK3uafEGwxL9aFhAYkAXuKflzisTLqiOe3tMx0+gbUEsBAhQAFAAAAAgAAAAhWMPg8NT5AAAA4wEAAAwAAAAAAAAAAAAAAAAAAAAAAGNvbnRlbnRzLnhtbFBLBQYAAAAAAQABADoAAAAjAQAAAAA=","keeps":"One","min":3},
  {"name":"itmz","file":"t.itmz","base64":"UEsDBBQAAAAIAAAAIVi/cunkcgAAAKkAAAALAAAAbWFwZGF0YS54bWyzsa/IzVEoSy0qzszPs1Uy1DNQUkjNS85PycxLt1UKDXHTtVCyt+OyyQzJyC9NzygpRqg1Aaq1synJL8hMLobSCqWlmSm2So6GSgolqRUltkpwXUH5+SUw1TBVRjBV3pkpSvp2NvpgWRgNNFMfbqsdFwBQSwECFAAUAAAACAAAACFYv3Lp5HIAAACpAAAACwAAAAAAAAAAAAAAAAAAAAAAbWFwZGF0YS54bWxQSwUGAAAAAAEAAQA5AAAAmwAAAAAA","keeps":"Kid","min":2},
];
