/** Dates as the library and inspector show them. */

const DAY = 24 * 60 * 60 * 1000;

function startOfDay(stamp: number): number {
  const d = new Date(stamp);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/**
 * "Today" for today or a later day, "Yesterday" for the day before, else the
 * stamp's date as short month and day ("Oct 3"). Days are local calendar
 * days; the difference is rounded so a daylight-saving change counts as a
 * whole day. `today` is the reference time (now by default).
 */
export function formatRelative(stamp: number, today: number = Date.now()): string {
  const days = Math.round((startOfDay(today) - startOfDay(stamp)) / DAY);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  return shortDate().format(new Date(stamp));
}

/** One formatter for every short date: building one per call costs far more than formatting. */
let shortDateFormat: Intl.DateTimeFormat | null = null;
function shortDate(): Intl.DateTimeFormat {
  return (shortDateFormat ??= new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" }));
}

/** The stamp's date as short month, day and year ("Oct 3, 2025"). */
export function formatDate(stamp: number): string {
  return new Date(stamp).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}
