// Runs inside the browser page next to the import bundle. Mutates seed
// files with a seeded generator (bit flips, truncation, duplicated ranges;
// for archives also the contents of one entry, re-packed stored) and feeds
// each result to window.OpalwrightImport.parseImportToTree, recording how
// every input ended and how long it took.
(() => {
  function generator(seed) {
    let s = seed >>> 0 || 0x9e3779b9;
    return () => {
      s ^= s << 13;
      s >>>= 0;
      s ^= s >>> 17;
      s ^= s << 5;
      s >>>= 0;
      return s / 4294967296;
    };
  }

  function mutate(bytes, random) {
    let b = bytes.slice();
    const ops = 1 + Math.floor(random() * 3);
    for (let op = 0; op < ops; op++) {
      const kind = Math.floor(random() * 3);
      if (b.length === 0) break;
      if (kind === 0) {
        const flips = 1 + Math.floor(random() * 8);
        for (let i = 0; i < flips; i++) b[Math.floor(random() * b.length)] ^= 1 << Math.floor(random() * 8);
      } else if (kind === 1) {
        b = b.slice(0, Math.floor(random() * b.length));
      } else {
        const from = Math.floor(random() * b.length);
        const length = 1 + Math.floor(random() * Math.min(b.length - from, 512));
        const at = Math.floor(random() * (b.length + 1));
        const copy = new Uint8Array(b.length + length);
        copy.set(b.subarray(0, at), 0);
        copy.set(b.subarray(from, from + length), at);
        copy.set(b.subarray(at), at + length);
        b = copy;
      }
    }
    return b;
  }

  // A stored (uncompressed) archive; CRCs are left 0, which the reader ignores.
  function storedZip(entries) {
    const parts = [];
    const central = [];
    let offset = 0;
    const u16 = (v) => [v & 255, (v >>> 8) & 255];
    const u32 = (v) => [v & 255, (v >>> 8) & 255, (v >>> 16) & 255, (v >>> 24) & 255];
    for (const { name, data } of entries) {
      const nameBytes = Array.from(name, (c) => c.charCodeAt(0) & 255);
      const header = [...u32(0x04034b50), ...u16(20), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...u32(data.length), ...u32(data.length), ...u16(nameBytes.length), 0, 0, ...nameBytes];
      central.push([...u32(0x02014b50), ...u16(20), ...u16(20), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...u32(data.length), ...u32(data.length), ...u16(nameBytes.length), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...u32(offset), ...nameBytes]);
      parts.push(Uint8Array.from(header), data);
      offset += header.length + data.length;
    }
    const dir = Uint8Array.from(central.flat());
    const end = Uint8Array.from([...u32(0x06054b50), 0, 0, 0, 0, ...u16(entries.length), ...u16(entries.length), ...u32(dir.length), ...u32(offset), 0, 0]);
    parts.push(dir, end);
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  /**
   * seeds: [{ name, bytes: number[], entries?: [{ name, data: number[] }] }]
   * Returns { maps, messages: {message: [name, count]}, slowest, overLimit, samples }.
   */
  window.__storedZip = storedZip;

  window.__fuzzBatch = (seeds, batchSeed, count, limitMs) => {
    const random = generator(batchSeed);
    const prepared = seeds.map((s) => ({
      name: s.name,
      bytes: Uint8Array.from(s.bytes),
      entries: s.entries?.map((e) => ({ name: e.name, data: Uint8Array.from(e.data) })),
    }));
    const result = { maps: 0, messages: {}, slowest: 0, overLimit: 0, samples: [] };
    for (let i = 0; i < count; i++) {
      const seed = prepared[Math.floor(random() * prepared.length)];
      let bytes;
      if (seed.entries && random() < 0.5) {
        const entries = seed.entries.map((e) => ({ ...e }));
        const which = Math.floor(random() * entries.length);
        entries[which].data = mutate(entries[which].data, random);
        bytes = storedZip(entries);
      } else {
        bytes = mutate(seed.bytes, random);
      }
      const started = performance.now();
      try {
        window.OpalwrightImport.parseImportToTree({ name: seed.name, bytes });
        result.maps++;
      } catch (error) {
        const name = error && error.name ? String(error.name) : typeof error;
        const message = error && error.message !== undefined ? String(error.message) : String(error);
        const key = `${name}\u0000${message.replace(/\d+/g, "#")}`;
        const entry = (result.messages[key] ??= { name, message, count: 0 });
        entry.count++;
        if (!["Error", "ZipLimitError"].includes(name) && result.samples.length < 5) {
          result.samples.push({ index: i, name, message, stack: String(error && error.stack).slice(0, 800) });
        }
      }
      const took = performance.now() - started;
      if (took > result.slowest) result.slowest = took;
      if (took > limitMs) result.overLimit++;
    }
    return result;
  };
})();
