// How a notice's date reads: MM-DD within the current year, YYYY-MM-DD
// otherwise, and how wide its column is (24 parts to a line).
const DATE_AT_START = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})/;

const pad = (n: number) => String(n).padStart(2, "0");

function isRealDate(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  const daysInMonth = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return day <= daysInMonth;
}

/** The date text of a notice; a time that does not start with a real date shows as given. */
export function noticeDateText(time: string, now: Date = new Date()): string {
  const match = DATE_AT_START.exec(time ?? "");
  if (!match) return (time ?? "").trim();
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (!isRealDate(year, month, day)) return time.trim();
  const monthDay = `${pad(month)}-${pad(day)}`;
  return year === now.getFullYear() ? monthDay : `${match[1]}-${monthDay}`;
}

/** Parts of 24 the date column takes: narrow for MM-DD, wide for anything else. */
export function dateColumnSpan(dateText: string): number {
  return dateText.length === 5 ? 3 : 6;
}
