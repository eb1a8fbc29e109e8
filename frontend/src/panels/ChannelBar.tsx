// The row of official channels at the top right. Icons with an address open it
// in the browser; the WeChat icon only shows its QR code on hover.
import { Avatar, Tooltip } from "antd";
import { useLocale } from "../i18n";
import type { ChannelEntry } from "./channels";
import { channelList } from "./channels";
import { ExternalLink } from "./ExternalLink";
import "./ChannelBar.css";

export interface ChannelBarProps {
  isMainland: boolean;
  sdkName: string;
}

function ChannelIcon({ entry }: { entry: ChannelEntry }) {
  return (
    <Avatar
      className={`app-avatar app-channel-${entry.name}`}
      size={38}
      src={entry.icon}
      draggable={false}
    />
  );
}

function Channel({ entry }: { entry: ChannelEntry }) {
  if ("qr" in entry) {
    return (
      <Tooltip
        placement="bottom"
        arrow={false}
        classNames={{ root: "app-channel-qr-tooltip" }}
        title={<img className="app-channel-qr" src={entry.qr} alt="" draggable={false} />}
      >
        <span className="app-channel-entry" data-channel={entry.name}>
          <ChannelIcon entry={entry} />
        </span>
      </Tooltip>
    );
  }
  return (
    <span className="app-channel-entry" data-channel={entry.name}>
      <ExternalLink href={entry.link}>
        <ChannelIcon entry={entry} />
      </ExternalLink>
    </span>
  );
}

export function ChannelBar({ isMainland, sdkName }: ChannelBarProps) {
  const { lang } = useLocale();
  // The partner edition has no channels of its own.
  if (sdkName === "quillet") return null;
  return (
    <div className="app-channel-bar">
      {channelList(isMainland, lang).map((entry) => (
        <Channel key={entry.name} entry={entry} />
      ))}
    </div>
  );
}
