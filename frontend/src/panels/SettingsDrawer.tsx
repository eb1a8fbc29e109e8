// The settings surface that slides in from the right below the header. It
// keeps its values while closed; opening and closing only show and hide it.
import { Button, Col, Drawer, Row, Space } from "antd";
import { useState } from "react";
import type { ReactNode } from "react";
import { useBridge } from "../bridge/BridgeProvider";
import { changeLanguage, settingLabelSize, useLocale } from "../i18n";
import { aboutTexts } from "./aboutLinks";
import { ExternalLink } from "./ExternalLink";
import { LanguageMenu } from "./LanguageMenu";
import { SpeedLimitRow } from "./SpeedLimitRow";
import { UpdateLogDialog } from "./UpdateLogDialog";
import { useSpeedLimit } from "./useSpeedLimit";
import "./SettingsDrawer.css";

export interface SettingsDrawerProps {
  visible: boolean;
  appVersion: string;
  version: string;
  isMainland: boolean;
  disableImportantOperation: boolean;
  onCheckAppUpdate: () => void;
  onChangeDataDir: () => void;
  onClearData: () => void;
  onClose: () => void;
}

function SettingRow({ label, children }: { label?: string; children?: ReactNode }) {
  const { t, lang } = useLocale();
  return (
    <Row className="app-setting-row" align="middle">
      <Col span={8}>
        {label && (
          <span className={`app-setting-item ${lang}`} style={{ fontSize: settingLabelSize(lang) }}>
            {t(label)}
          </span>
        )}
      </Col>
      <Col span={16}>{children}</Col>
    </Row>
  );
}

function Heading({ label }: { label: string }) {
  const { t } = useLocale();
  return <div className="app-setting-title">{t(label)}</div>;
}

export function SettingsDrawer(props: SettingsDrawerProps) {
  const { visible, appVersion, version, isMainland, disableImportantOperation } = props;
  const { t, lang } = useLocale();
  const bridge = useBridge();
  const speed = useSpeedLimit(bridge);
  const [logOpen, setLogOpen] = useState(false);
  // Open at least once the opening slide has ended; the container stays up
  // until the closing slide has ended too.
  const [shown, setShown] = useState(false);

  const pickLanguage = (code: string) => {
    if (code === lang) return;
    bridge
      .call("SetLanguage", code)
      .then((stored) => {
        if (typeof stored === "string") return changeLanguage(stored);
      })
      .catch(() => undefined);
  };

  const about = aboutTexts(isMainland, t);

  return (
    <div className="app-drawer-container" style={{ display: visible || shown ? "block" : "none" }}>
      <Drawer
        open={visible}
        placement="right"
        size={500}
        closable={false}
        title={null}
        mask={{ closable: true }}
        keyboard
        forceRender
        getContainer={false}
        onClose={props.onClose}
        afterOpenChange={(open) => setShown(open)}
        rootClassName="app-drawer"
        classNames={{ body: "app-drawer-body" }}
      >
        <Heading label="AppContentTitle" />
        {!isMainland && (
          <SettingRow label="langSwitch">
            <LanguageMenu onPick={pickLanguage} />
          </SettingRow>
        )}
        <SettingRow label="launcherVersion">
          <span className="app-setting-value">{appVersion}</span>
        </SettingRow>
        <SettingRow label="fetchUpdate">
          <Space size={8} wrap>
            <Button
              autoInsertSpace={false}
              size="small"
              className="app-check-update"
              onClick={props.onCheckAppUpdate}
            >
              {t("CheckUpdate")}
            </Button>
            <Button
              autoInsertSpace={false}
              size="small"
              className="app-open-update-log"
              onClick={() => setLogOpen(true)}
            >
              {t("AppupdateLog")}
            </Button>
          </Space>
        </SettingRow>

        <Heading label="gameContent" />
        <SettingRow label="contentVersion">
          <span className="app-setting-value">{version}</span>
        </SettingRow>
        <SettingRow label="downloadLimiter">
          <SpeedLimitRow
            enabled={speed.enabled}
            maxSpeed={speed.maxSpeed}
            onEnable={speed.setEnabled}
            onMaxSpeed={speed.setMaxSpeed}
          />
        </SettingRow>
        <SettingRow label="savePath">
          <Space size={8} wrap>
            <Button
              autoInsertSpace={false}
              size="small"
              className="app-explore-data-dir"
              onClick={() => void bridge.call("ExploreDataDir").catch(() => undefined)}
            >
              {t("GotoInstallPath")}
            </Button>
            <Button
              autoInsertSpace={false}
              size="small"
              className="app-change-data-dir"
              disabled={disableImportantOperation}
              onClick={props.onChangeDataDir}
            >
              {t("changePath")}
            </Button>
            <Button
              autoInsertSpace={false}
              size="small"
              danger
              className="app-clear-data"
              disabled={disableImportantOperation}
              onClick={props.onClearData}
            >
              {t("clearData")}
            </Button>
          </Space>
        </SettingRow>

        <Heading label="about" />
        <Row className="app-setting-row app-about-links" align="middle">
          <Space size={8}>
            <ExternalLink href={about.userAgreement}>
              <span className="app-about-link app-user-agreement">{t("userAgreement")}</span>
            </ExternalLink>
            <ExternalLink href={about.privacyPolicy}>
              <span className="app-about-link app-privacy-policy">{t("privacyPolicy")}</span>
            </ExternalLink>
          </Space>
        </Row>
        <Row className="app-setting-row app-copyright" align="middle">
          {about.copyright}
        </Row>
      </Drawer>
      {logOpen && <UpdateLogDialog onClose={() => setLogOpen(false)} />}
    </div>
  );
}
