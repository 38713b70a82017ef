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
  return shortDate.text(stamp);
}

/**
 * A date format built once: building one per call (as `toLocaleDateString`
 * with options does) costs far more than formatting. An invalid stamp reads
 * "Invalid Date", as `toLocaleDateString` gives it.
 */
function dateFormat(options: Intl.DateTimeFormatOptions): { text(stamp: number): string } {
  let format: Intl.DateTimeFormat | null = null;
  return {
    text(stamp) {
      const date = new Date(stamp);
      if (Number.isNaN(date.getTime())) return "Invalid Date";
      return (format ??= new Intl.DateTimeFormat("en-US", options)).format(date);
    },
  };
}

const shortDate = dateFormat({ month: "short", day: "numeric" });
const fullDate = dateFormat({ month: "short", day: "numeric", year: "numeric" });

/** The stamp's date as short month, day and year ("Oct 3, 2025"). */
export function formatDate(stamp: number): string {
  return fullDate.text(stamp);
}
