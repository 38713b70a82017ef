// Runs inside the browser page next to the import bundle and page-fuzzer.js.
// The hostile set: files built to exhaust a reader rather than to mean
// anything, in every format: deep nesting, huge texts, delimiter floods and
// bad encodings. Each is generated here, in the page, one at a time, so that
// files of tens of megabytes never cross the driver. (Entity declarations
// come from the case tables, which the runner passes in.)
(() => {
  const utf8 = (text) => new TextEncoder().encode(text);
  const bytesOf = (list) => Uint8Array.from(list);
  const zip = (entries) => window.__storedZip(entries.map(({ name, data }) => ({ name, data: typeof data === "string" ? utf8(data) : data })));
  const nest = (depth, open, close, inner = "") => open.repeat(depth) + inner + close.repeat(depth);
  const DEEP = 10_000;
  const HUGE = 20 * 1024 * 1024;
  const plist = (inner) => `<?xml version="1.0"?><plist version="1.0">${inner}</plist>`;

  /** [label, file name, () => bytes or text]; built when run. */
  const inputs = [
    // Deep nesting.
    ["OPML outlines nested 10,000 deep", "deep.opml", () => `<opml><body>${nest(DEEP, '<outline text="n">', "</outline>")}</body></opml>`],
    ["FreeMind nodes nested 10,000 deep", "deep.mm", () => `<map>${nest(DEEP, '<node TEXT="n">', "</node>")}</map>`],
    ["Markdown bullets, each line one blank deeper (50 MB)", "deep.md", () => Array.from({ length: DEEP }, (_, i) => `${" ".repeat(i)}- item ${i}`).join("\n")],
    ["Markdown headings and bullets alternating 10,000 times", "deep.md", () => Array.from({ length: DEEP }, (_, i) => (i % 2 ? `${"  ".repeat(i % 500)}- b` : `${"#".repeat(1 + (i % 6))} h`)).join("\n")],
    ["XMind content.json topics nested 10,000 deep", "deep.xmind", () => zip([{ name: "content.json", data: `[{"rootTopic":${nest(DEEP, '{"title":"n","children":{"attached":[', "]}}", '{"title":"leaf"}')}}]` }])],
    ["XMind content.xml topics nested 10,000 deep", "deep.xmind", () => zip([{ name: "content.xml", data: `<xmap-content><sheet>${nest(DEEP, "<topic><title>n</title><children><topics>", "</topics></children></topic>")}</sheet></xmap-content>` }])],
    ["iThoughts topics nested 10,000 deep", "deep.itmz", () => zip([{ name: "mapdata.xml", data: `<iThoughts><topics>${nest(DEEP, '<topic text="n">', "</topic>")}</topics></iThoughts>` }])],
    ["MindNode XML property list nested 10,000 deep", "deep.mindnode", () => utf8(plist(`<dict><key>root</key>${nest(DEEP, "<dict><key>title</key><string>n</string><key>subnodes</key><array>", "</array></dict>")}</dict>`))],
    ["iMindMap outline nested 10,000 deep", "deep.imx", () => `<map>${nest(DEEP, '<node text="n">', "</node>")}</map>`],
    ["iMindMap graph of a 10,000-idea chain", "deep.imx", () => {
      let cells = '<floatingIdea id="0"/>';
      for (let i = 1; i < DEEP; i++) cells += `<branchNode id="${i}"/><branch id="b${i}" edge="1" source="${i - 1}" target="${i}"/>`;
      return zip([{ name: "data.xml", data: `<mmGraphModel><root>${cells}</root></mmGraphModel>` }]);
    }],
    ["Opalwright JSON of a million nested arrays", "deep.json", () => "[".repeat(1_000_000) + "]".repeat(1_000_000)],
    ["Opalwright JSON of a 10,000-deep parent chain", "deep.opalwright", () => {
      const nodes = {};
      for (let i = 0; i < DEEP; i++) nodes[`n${i}`] = { id: `n${i}`, text: "n", parent: i ? `n${i - 1}` : null };
      return JSON.stringify({ id: "m", name: "Deep", rootId: "n0", nodes });
    }],
    // Huge texts.
    ["an OPML outline whose text is 20 MB", "huge.opml", () => `<opml><body><outline text="${"x".repeat(HUGE)}"/></body></opml>`],
    ["a FreeMind node whose HTML text is 20 MB of paragraphs", "huge.mm", () => `<map><node TEXT="&lt;html&gt;&lt;body&gt;${"&lt;p&gt;x&lt;/p&gt;".repeat(HUGE / 20)}&lt;/body&gt;&lt;/html&gt;"/></map>`],
    ["a FreeMind HTML text of 1,000,000 unclosed tags", "huge.mm", () => `<map><node TEXT="&lt;html ${"&lt;br ".repeat(1_000_000)}"/></map>`],
    ["a Markdown bullet of 20 MB", "huge.md", () => `- ${"word ".repeat(HUGE / 5)}`],
    ["a Markdown line of 20 MB blanks", "huge.md", () => `- a\n${" ".repeat(HUGE)}\n- b`],
    ["an iThoughts note of 20 MB", "huge.itmz", () => zip([{ name: "mapdata.xml", data: `<iThoughts><topics><topic text="t" note="${"n".repeat(HUGE)}"/></topics></iThoughts>` }])],
    ["a MindNode title of 5 MB of RTF control words", "huge.mindnode", () => utf8(plist(`<dict><key>root</key><dict><key>title</key><string>{\\rtf1 ${"\\par\\b0 {\\*".repeat(500_000)}}</string></dict></dict>`))],
    ["an OPML file with 20 MB of blanks before the root", "huge.opml", () => `${" ".repeat(HUGE)}<opml><body><outline text="a"/></body></opml>`],
    // Delimiter floods in Markdown titles.
    ...["[", "](", "[a](b", "`", "``x`", "*a", "a*", "_a_", "![", "\\", "[](<", "~~"].map((unit) => [
      `a Markdown title of 1,000,000 × ${JSON.stringify(unit)}`,
      "flood.md",
      () => `- ${unit.repeat(1_000_000)}`,
    ]),
    // Bad encodings.
    ["OPML with bytes that are not UTF-8", "bad.opml", () => bytesOf([...utf8('<opml><body><outline text="'), 0xff, 0xfe, 0xc3, 0x28, 0xa0, 0xa1, 0xf0, 0x28, 0x8c, 0x28, ...utf8('"/></body></opml>')])],
    ["FreeMind declaring an unknown encoding", "bad.mm", () => utf8('<?xml version="1.0" encoding="x-no-such"?><map><node TEXT="a"/></map>')],
    ["FreeMind declaring UTF-16 in UTF-8 bytes", "bad.mm", () => utf8('<?xml version="1.0" encoding="UTF-16"?><map><node TEXT="a"/></map>')],
    ["OPML with a UTF-16 mark and an odd length", "bad.opml", () => bytesOf([0xff, 0xfe, ...Array.from(utf8("<opml><body><outline text='a'/></body></opml>")).flatMap((b) => [b, 0]), 0x3c])],
    ["UTF-16 big-endian OPML without a mark", "bad.opml", () => bytesOf(Array.from(utf8("<opml><body><outline text='a'/></body></opml>")).flatMap((b) => [0, b]))],
    ["Markdown with NUL bytes and lone surrogates", "bad.md", () => `- a\u0000b\n- \ud800 c \udfff\n# \u0000`],
    ["OPML with NUL bytes", "bad.opml", () => bytesOf([...utf8('<opml><body><outline text="a'), 0, ...utf8('"/></body></opml>')])],
    ["iThoughts mapdata.xml in windows-1252 declared as UTF-8", "bad.itmz", () => zip([{ name: "mapdata.xml", data: bytesOf([...utf8('<?xml version="1.0" encoding="UTF-8"?><iThoughts><topics><topic text="'), 0xe9, 0x80, ...utf8('"/></topics></iThoughts>')]) }])],
    ["a binary property list of random bytes", "bad.mindnode", () => bytesOf([...utf8("bplist00"), ...Array.from({ length: 4096 }, (_, i) => (i * 7919) & 255)])],
    ["an XMind archive whose content.json is not UTF-8", "bad.xmind", () => zip([{ name: "content.json", data: bytesOf([0x5b, 0x7b, 0xff, 0xfe, 0x7d, 0x5d]) }])],
  ];

  /**
   * Runs `extra` ([{ label, name, bytes: number[] }]) and then every hostile
   * input through parseImportToMap. Returns, in order, { label, name, ms,
   * map: true } or { label, name, ms, error, message }.
   */
  window.__hostileRun = (extra = []) => {
    let id = 0;
    const ctx = { uid: (prefix) => `${prefix}${++id}`, now: () => 0, colors: ["#336699"] };
    const all = [...extra.map(({ label, name, bytes }) => [label, name, () => Uint8Array.from(bytes)]), ...inputs];
    return all.map(([label, name, make]) => {
      const made = make();
      const input = typeof made === "string" ? { name, text: made } : { name, bytes: made };
      const started = performance.now();
      try {
        window.OpalwrightImport.parseImportToMap(input, ctx);
        return { label, name, ms: performance.now() - started, map: true };
      } catch (error) {
        const message = error && error.message !== undefined ? String(error.message) : String(error);
        return { label, name, ms: performance.now() - started, error: error && error.name ? String(error.name) : typeof error, message };
      }
    });
  };
})();
