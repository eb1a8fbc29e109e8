// What a browser tab shows once its launcher has ended (quit, or restarted as
// a new version in a tab of its own): a mask over the whole page saying so,
// while every control below it is disabled.
import { useLocale } from "../i18n";
import "./LauncherEnded.css";

export function LauncherEnded() {
  const { t } = useLocale();
  return (
    <div className="app-launcher-ended">
      <div className="app-launcher-ended-panel" role="alert">
        {t("launcherEnded")}
      </div>
    </div>
  );
}
