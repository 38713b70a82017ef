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

/** English short month names, as the en-US date format writes them. */
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/**
 * A date format built once: building one per call (as `toLocaleDateString`
 * with options does) costs far more than formatting. Dates of the years 1 to
 * 9999 are written by hand in the en-US form (short month, day, the year
 * when asked), so the page's start, which shows such dates in the library
 * and the inspector, does not wait for the platform's date formatting to
 * load; other years go to `Intl.DateTimeFormat`. An invalid stamp reads
 * "Invalid Date", as `toLocaleDateString` gives it.
 */
function dateFormat(withYear: boolean): { text(stamp: number): string } {
  let format: Intl.DateTimeFormat | null = null;
  return {
    text(stamp) {
      const date = new Date(stamp);
      if (Number.isNaN(date.getTime())) return "Invalid Date";
      const year = date.getFullYear();
      if (year >= 1 && year <= 9999) {
        const day = `${MONTHS[date.getMonth()]} ${date.getDate()}`;
        return withYear ? `${day}, ${year}` : day;
      }
      const options: Intl.DateTimeFormatOptions = withYear ? { month: "short", day: "numeric", year: "numeric" } : { month: "short", day: "numeric" };
      return (format ??= new Intl.DateTimeFormat("en-US", options)).format(date);
    },
  };
}

const shortDate = dateFormat(false);
const fullDate = dateFormat(true);

/** The stamp's date as short month, day and year ("Oct 3, 2025"). */
export function formatDate(stamp: number): string {
  return fullDate.text(stamp);
}
