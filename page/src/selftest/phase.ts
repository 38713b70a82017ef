/**
 * The self-test's phase record across its one real reload, kept in session
 * storage. A record older than two minutes (either way on the clock) is
 * treated as absent, so a stale run never steers a new one.
 */
import type { Pt } from "../layout/vec";
import type { ViewHint } from "../model/types";
import { storageKeys } from "../store/keys";
import { isCheckArray, type Check } from "./checks";

/** How long a written record stays valid, in milliseconds. */
export const PHASE_MAX_AGE_MS = 120_000;

/** The record written before the reload: the first half's checks and what the second half compares against. */
export interface ReloadPhase {
  phase: "reload";
  at: number;
  checks: Check[];
  mapId: string;
  word: string;
  food: string;
  leaf: string;
  leafWas: ViewHint | null;
  organic: string;
  classic: string;
  wordCentre: Pt;
  foodCentre: Pt;
}

/** The record written after the second half ran. */
export interface DonePhase {
  phase: "done";
  at: number;
  checks: Check[];
}

export type SelfTestPhase = ReloadPhase | DonePhase;

const PHASE_KEY = storageKeys(true).SELFTEST_PHASE_KEY;

function isPoint(value: unknown): value is Pt {
  const p = value as Pt | null;
  return !!p && typeof p === "object" && Number.isFinite(p.x) && Number.isFinite(p.y);
}

/** Checks the shape of a parsed record; null when it is not one of the two phases or is too old. */
export function parsePhase(value: unknown, now: number): SelfTestPhase | null {
  if (!value || typeof value !== "object") return null;
  const rec = value as Record<string, unknown>;
  if (typeof rec.at !== "number" || !Number.isFinite(rec.at) || Math.abs(now - rec.at) > PHASE_MAX_AGE_MS) return null;
  if (!isCheckArray(rec.checks)) return null;
  if (rec.phase === "done") return { phase: "done", at: rec.at, checks: rec.checks };
  if (rec.phase !== "reload") return null;
  const ids = ["mapId", "word", "food", "leaf", "organic", "classic"] as const;
  if (ids.some((k) => typeof rec[k] !== "string")) return null;
  if (!isPoint(rec.wordCentre) || !isPoint(rec.foodCentre)) return null;
  return value as ReloadPhase;
}

/** The current phase record, or null when there is none, it is unreadable or it is stale. */
export function selfTestPhase(storage: Pick<Storage, "getItem"> | null = sessionStorageOrNull(), now = Date.now()): SelfTestPhase | null {
  if (!storage) return null;
  try {
    const text = storage.getItem(PHASE_KEY);
    return text ? parsePhase(JSON.parse(text), now) : null;
  } catch {
    // Unreadable storage or text: the run starts over as if nothing was recorded.
    return null;
  }
}

/** Writes the phase record (null removes it); true when it could be written. */
export function setSelfTestPhase(record: SelfTestPhase | null, storage: Pick<Storage, "setItem" | "removeItem"> | null = sessionStorageOrNull()): boolean {
  if (!storage) return false;
  try {
    if (record) storage.setItem(PHASE_KEY, JSON.stringify(record));
    else storage.removeItem(PHASE_KEY);
    return true;
  } catch {
    // Storage refused (full or disabled): the caller reports what it cannot do.
    return false;
  }
}

function sessionStorageOrNull(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    // Access itself can throw when storage is disabled.
    return null;
  }
}
