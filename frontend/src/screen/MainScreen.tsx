import { useLocale, showsKoreanRatingMark } from "../i18n";
import { disablesImportantOperation } from "../state/layout";
import { useScreen } from "../state/screenStore";
import { Background } from "./Background";
import { BottomRow } from "./BottomRow";
import { useHandlers } from "./handlers";
import { Header } from "./Header";
import { ChannelBar, NoticePanel, SettingsDrawer } from "./Slots";
import { StreamNotice } from "./StreamNotice";
import { WaitingMask } from "./WaitingMask";
import "./MainScreen.css";

/** The page's root view: every region renders from the one screen store. */
export function MainScreen() {
  const { t, lang } = useLocale();
  const screen = useScreen();
  const handlers = useHandlers();
  return (
    <div className="app-main-screen">
      <Header />
      <Background />
      <div className="app-content">
        <img className="app-top-logo" src={t("logo")} alt="" draggable={false} />
        <StreamNotice />
        <ChannelBar isMainland={screen.isMainland} sdkName={screen.sdk} />
        <NoticePanel informations={screen.informations} />
        <BottomRow />
        {showsKoreanRatingMark(lang) && (
          <div className="app-game-main-theme-komark">
            <img src="/assets/images/ko_mark.png" alt="" draggable={false} />
          </div>
        )}
        <div className="app-game-main-theme">
          <img className="app-game-main-theme-title" src={t("title")} alt="" draggable={false} />
        </div>
        <SettingsDrawer
          visible={screen.drawerOpen}
          appVersion={screen.appVersion}
          version={screen.contentVersion}
          isMainland={screen.isMainland}
          disableImportantOperation={disablesImportantOperation(
            screen.launcherState,
            screen.gameRunning,
          )}
          onCheckAppUpdate={handlers.runAppUpdateCheck}
          onChangeDataDir={handlers.runDataDirChange}
          onClearData={handlers.runDataErase}
          onClose={handlers.onSettings}
        />
      </div>
      <WaitingMask />
    </div>
  );
}
