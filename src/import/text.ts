/** Turning a file's bytes into text: choosing the encoding and decoding. */

/** Input bytes as given by callers: a byte array or a plain list of numbers 0..255. */
export type ByteInput = Uint8Array | ArrayLike<number>;

/** A byte array for `bytes`; a plain list of numbers is copied. */
export function toBytes(bytes: ByteInput): Uint8Array {
  return bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes as ArrayLike<number>);
}

/** How many leading bytes are read when looking for an XML declaration. */
const DECLARATION_WINDOW = 200;

const DECLARED_ENCODING = /^\s*<\?xml\b[^>]*?\bencoding\s*=\s*(?:"([A-Za-z0-9._-]+)"|'([A-Za-z0-9._-]+)')/;

/**
 * The decoder label for `bytes`: a byte-order mark or a UTF-16 "<" first,
 * then the `encoding` of a leading XML declaration (lower-cased), else "utf-8".
 */
export function encodingLabel(bytes: Uint8Array): string {
  const [b0, b1, b2] = bytes;
  if (b0 === 0xff && b1 === 0xfe) return "utf-16le";
  if (b0 === 0xfe && b1 === 0xff) return "utf-16be";
  if (b0 === 0x3c && b1 === 0x00) return "utf-16le";
  if (b0 === 0x00 && b1 === 0x3c) return "utf-16be";
  if (b0 === 0xef && b1 === 0xbb && b2 === 0xbf) return "utf-8";
  // One character per byte is enough to read an ASCII declaration in any
  // single-byte or UTF-8 file.
  let head = "";
  const end = Math.min(bytes.length, DECLARATION_WINDOW);
  for (let i = 0; i < end; i++) head += String.fromCharCode(bytes[i]);
  const m = DECLARED_ENCODING.exec(head);
  return m ? (m[1] ?? m[2]).toLowerCase() : "utf-8";
}

/**
 * The text of `bytes`, decoded with the label `encodingLabel` chooses; a label
 * the decoder does not know decodes as UTF-8. Malformed sequences become
 * U+FFFD; a byte-order mark matching the label is dropped.
 */
export function decodeBytes(bytes: ByteInput): string {
  const data = toBytes(bytes);
  let decoder: TextDecoder;
  try {
    decoder = new TextDecoder(encodingLabel(data));
  } catch {
    // RangeError: the label names no encoding the decoder knows.
    decoder = new TextDecoder("utf-8");
  }
  return decoder.decode(data);
}
