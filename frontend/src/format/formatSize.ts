import { translate } from "../i18n";

const KIB = 1024;
const MIB = 1024 * 1024;
const GIB = 1024 * 1024 * 1024;
// Up to ten GiB the unit stays MB, so a big download does not read "1.00GB".
const GB_FROM = 10 * GIB;

/** Size or speed text: number with two decimals and the unit, no space. */
export function formatSize(bytes: number, t: (key: string) => string = translate): string {
  if (bytes < KIB) return t("less1kb");
  if (bytes < MIB) return (bytes / KIB).toFixed(2) + t("kbyte");
  if (bytes < GB_FROM) return (bytes / MIB).toFixed(2) + t("mbyte");
  return (bytes / GIB).toFixed(2) + t("gbyte");
}

/** A speed in bytes per second as text, e.g. 1.50MB/s. */
export function formatSpeed(bytesPerSecond: number, t: (key: string) => string = translate) {
  return formatSize(bytesPerSecond, t) + t("per_second");
}
