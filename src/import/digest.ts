/** The SHA-256 digest of an imported file, used to recognise a file imported before. */
import { toBytes, type ByteInput } from "./text";

/**
 * The SHA-256 of the exact bytes as 64 lower-case hex digits, through the web
 * view's cryptography service; rejects with "SHA-256 is not available" when
 * the service is missing.
 */
export async function importFileDigest(bytes: ByteInput): Promise<string> {
  const subtle = typeof crypto !== "undefined" ? crypto.subtle : undefined;
  if (!subtle || typeof subtle.digest !== "function") throw new Error("SHA-256 is not available");
  const data = toBytes(bytes);
  const digest = new Uint8Array(await subtle.digest("SHA-256", data as Uint8Array<ArrayBuffer>));
  let hex = "";
  for (const b of digest) hex += b.toString(16).padStart(2, "0");
  return hex;
}
