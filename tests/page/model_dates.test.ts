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

  it("reads an invalid stamp as the platform's invalid date text instead of throwing", () => {
    expect([formatDate(NaN), formatRelative(NaN, today)]).toEqual(["Invalid Date", "Invalid Date"]);
  });

  it("clamps", () => {
    expect([clamp(5, 0, 3), clamp(-1, 0, 3), clamp(2, 0, 3)]).toEqual([3, 0, 2]);
  });
});
