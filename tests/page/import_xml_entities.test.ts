import { describe, expect, it } from "vitest";
import { declaresEntities } from "../../src/import/xml";
import { NESTED_ENTITIES } from "../browser/import_cases";

describe("entity declarations in XML text", () => {
  it.each([
    ["nested general entities", `<?xml version="1.0"?><!DOCTYPE map [${NESTED_ENTITIES}]><map><node TEXT="&a9;"/></map>`],
    ["one large entity used many times", `<!DOCTYPE opml [<!ENTITY x "${"x".repeat(50_000)}">]><opml><body>${'<outline text="&x;"/>'.repeat(100)}</body></opml>`],
    ["a parameter entity", '<!DOCTYPE r [<!ENTITY % p "<!ENTITY e \'x\'>"> %p;]><r>&e;</r>'],
    ["lower-case keywords", '<!doctype r [<!entity e "x">]><r>&e;</r>'],
    ["after comments and processing instructions", `<?xml version="1.0"?><!-- ${"-".repeat(1000)} --><?pi x?><!DOCTYPE r [<!ENTITY e "x">]><r/>`],
    ["an external identifier before the internal subset", '<!DOCTYPE plist PUBLIC "-//X//DTD PLIST 1.0//EN" "http://x/p.dtd" [<!ENTITY e "x">]><plist/>'],
  ])("finds %s", (_, text) => {
    expect(declaresEntities(text)).toBe(true);
  });

  it.each([
    ["a plain document", '<map><node TEXT="a &amp; b &#x41;"/></map>'],
    ["an external document type only", '<?xml version="1.0"?><!DOCTYPE plist PUBLIC "-//X//DTD PLIST 1.0//EN" "http://x/p.dtd"><plist/>'],
    ["entity markup in a CDATA section without a document type", "<r><![CDATA[<!ENTITY e 'x'>]]></r>"],
    ["escaped markup in text", "<!DOCTYPE r><r>&lt;!ENTITY e 'x'&gt;</r>"],
  ])("passes %s", (_, text) => {
    expect(declaresEntities(text)).toBe(false);
  });
});
