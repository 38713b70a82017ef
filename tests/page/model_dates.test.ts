import { describe, expect, it } from "vitest";
import { formatDate, formatRelative } from "../../page/src/model/dates";
import { clamp } from "../../page/src/model/basics";

describe("dates", () => {
  const today = new Date(2025, 9, 5, 9, 30).getTime();
  it.each([
    { name: "later today", stamp: new Date(2025, 9, 5, 23, 59).getTime(), want: "Today" },
    { name: "a future day", stamp: new Date(2025, 9, 9).getTime(), want: "Today" },
    { name: "just after midnight yesterday", stamp: new Date(2025, 9, 4, 0, 1).getTime(), want: "Yesterday" },
    { name: "late the day before yesterday", stamp: new Date(2025, 9, 3, 23, 59).getTime(), want: "Oct 3" },
    { name: "last year", stamp: new Date(2024, 11, 31).getTime(), want: "Dec 31" },
  ])("formatRelative: $name", ({ stamp, want }) => {
    expect(formatRelative(stamp, today)).toBe(want);
  });

  it("formats a full date", () => {
    expect(formatDate(new Date(2025, 9, 3, 12).getTime())).toBe("Oct 3, 2025");
  });

  it("writes every date as the platform's en-US date format does", () => {
    const short = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });
    const full = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });
    // The last day a date can hold, so that every stamp below is an earlier day.
    const today = 8.64e15;
    const stamps: number[] = [];
    // Every day of a leap year at two times of day, and the ends of the years written by hand and beyond.
    for (let d = 0; d < 366; d++) stamps.push(new Date(2024, 0, 1 + d, 0, 0, 1).getTime(), new Date(2024, 0, 1 + d, 23, 59, 59).getTime());
    for (const year of [1, 99, 999, 1000, 1969, 1970, 9999, 10000, 275000, 0, -44]) {
      const first = new Date(2000, 0, 1);
      first.setFullYear(year, 0, 1);
      const last = new Date(2000, 11, 31);
      last.setFullYear(year, 11, 31);
      stamps.push(first.getTime(), last.getTime());
    }
    const got = stamps.map((s) => [formatRelative(s, today), formatDate(s)]);
    expect(got).toEqual(stamps.map((s) => [short.format(s), full.format(s)]));
  });

  it("reads an invalid stamp as the platform's invalid date text instead of throwing", () => {
    expect([formatDate(NaN), formatRelative(NaN, today)]).toEqual(["Invalid Date", "Invalid Date"]);
  });

  it("clamps", () => {
    expect([clamp(5, 0, 3), clamp(-1, 0, 3), clamp(2, 0, 3)]).toEqual([3, 0, 2]);
  });
});
