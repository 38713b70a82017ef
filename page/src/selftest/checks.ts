/** The self-test's check record and the ordered list a run collects. */
import { SELFTEST_FAIL_TITLE } from "./error-trap";

/** One named expectation and whether it held. */
export type Check = { name: string; passed: boolean };

/** The checks of a run, in the order they ran. */
export class CheckList {
  readonly items: Check[] = [];

  constructor(initial: readonly Check[] = []) {
    for (const c of initial) this.items.push({ name: c.name, passed: c.passed });
  }

  /** Records one check; `passed` is coerced so a stray truthy value still reads as a pass. */
  check(name: string, passed: boolean): void {
    this.items.push({ name, passed: !!passed });
  }

  /** Appends checks collected elsewhere (the round trip's halves). */
  append(checks: readonly Check[]): void {
    for (const c of checks) this.check(c.name, c.passed);
  }
}

/** Whether a value read back from storage is a list of checks. */
export function isCheckArray(value: unknown): value is Check[] {
  return (
    Array.isArray(value) &&
    value.every((c) => !!c && typeof c === "object" && typeof (c as Check).name === "string" && typeof (c as Check).passed === "boolean")
  );
}

/** The report text: the pass line with the number of checks, or "SELFTEST FAIL" and the failed names one per line. */
export function reportText(checks: readonly Check[]): { title: string; text: string } {
  const failed = checks.filter((c) => !c.passed).map((c) => c.name);
  if (failed.length) return { title: SELFTEST_FAIL_TITLE, text: [SELFTEST_FAIL_TITLE, ...failed].join("\n") };
  const pass = `SELFTEST PASS: ${checks.length} checks`;
  return { title: pass, text: pass };
}

/** The message of a thrown value. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}
