/**
 * A list of strings held in chunks of equal size (the last one shorter), so that a list made
 * from another by a few changes shares every chunk it did not change. The undo history keeps
 * a map's node entries this way: a step that writes one node of a large map costs one chunk
 * and the table of chunks, not a copy of every entry. Chunks are never written once made.
 */

/** Entries per chunk. */
export const CHUNK = 64;

export interface Chunked {
  readonly chunks: readonly (readonly string[])[];
  readonly length: number;
}

/** `items` in chunks; a chunk of `like` that holds the very items of one is taken instead of a new one. */
export function chunkedOf(items: readonly string[], like?: Chunked | null): Chunked {
  const chunks: (readonly string[])[] = [];
  for (let i = 0; i < items.length; i += CHUNK) {
    const old = like?.chunks[i / CHUNK];
    const n = Math.min(CHUNK, items.length - i);
    let same = !!old && old.length === n;
    for (let k = 0; same && k < n; k++) same = old![k] === items[i + k];
    chunks.push(same ? old! : items.slice(i, i + n));
  }
  return { chunks, length: items.length };
}

/** Every item of `list`, in order, as one array of its own. */
export function flatOf(list: Chunked): string[] {
  const out: string[] = [];
  for (const chunk of list.chunks) for (const item of chunk) out.push(item);
  return out;
}

/** The item at `i`, or undefined past the end. */
export function itemAt(list: Chunked, i: number): string | undefined {
  if (i < 0 || i >= list.length) return undefined;
  return list.chunks[Math.floor(i / CHUNK)]![i % CHUNK];
}

/**
 * `list` with the items at the places `writes` names replaced, cut to its first `keep` items,
 * and `added` put behind: only the chunks these reach are made anew.
 */
export function patchedList(list: Chunked, writes: ReadonlyMap<number, string>, keep: number, added: readonly string[]): Chunked {
  const length = Math.min(keep, list.length);
  const chunks = list.chunks.slice(0, Math.ceil(length / CHUNK));
  const own = new Set<number>();
  const writable = (c: number): string[] => {
    if (!own.has(c)) {
      chunks[c] = (chunks[c] ?? []).slice();
      own.add(c);
    }
    return chunks[c] as string[];
  };
  if (length % CHUNK && chunks.length && (chunks[chunks.length - 1] as readonly string[]).length > length % CHUNK) {
    writable(chunks.length - 1).length = length % CHUNK;
  }
  for (const [at, item] of writes) if (at < length) writable(Math.floor(at / CHUNK))[at % CHUNK] = item;
  let end = length;
  for (const item of added) {
    writable(Math.floor(end / CHUNK))[end % CHUNK] = item;
    end++;
  }
  return { chunks, length: end };
}
