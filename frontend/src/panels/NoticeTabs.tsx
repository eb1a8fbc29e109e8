// The three tabs of dated notices under the banners. A tab is present only
// when its list has notices; "announcements" opens first when it is there.
import { Col, Row, Tabs } from "antd";
import { useState } from "react";
import type { DynamicInformations, Notice } from "../bridge/contract";
import { noticeTabLabelSize, useLocale } from "../i18n";
import { ExternalLink } from "./ExternalLink";
import { dateColumnSpan, noticeDateText } from "./noticeDate";

type TabKey = "activities" | "announcements" | "news";

const TABS: readonly { key: TabKey; label: string; list: keyof DynamicInformations }[] = [
  { key: "activities", label: "activities", list: "activities" },
  { key: "announcements", label: "notice", list: "announcement" },
  { key: "news", label: "news", list: "news" },
];

function NoticeLine({ notice }: { notice: Notice }) {
  const date = noticeDateText(notice.time);
  const span = dateColumnSpan(date);
  return (
    <li className="app-game-notifications-link">
      <ExternalLink href={notice.link}>
        <Row wrap={false}>
          <Col span={span} className="app-game-notifications-time">
            {date}
          </Col>
          <Col span={24 - span}>
            <div className="app-game-notifications-title">{notice.title}</div>
          </Col>
        </Row>
      </ExternalLink>
    </li>
  );
}

export function presentTabs(entry: DynamicInformations): TabKey[] {
  return TABS.filter((tab) => (entry[tab.list] as Notice[] | null)?.length).map((tab) => tab.key);
}

export function NoticeTabs({ entry }: { entry: DynamicInformations }) {
  const { t, lang } = useLocale();
  const present = presentTabs(entry);
  const [chosen, setChosen] = useState<TabKey | null>(null);
  const opening: TabKey | undefined = present.includes("announcements")
    ? "announcements"
    : present[0];
  const active = chosen && present.includes(chosen) ? chosen : opening;
  if (present.length === 0) return null;
  const items = TABS.filter((tab) => present.includes(tab.key)).map((tab) => {
    const notices = (entry[tab.list] as Notice[] | null) ?? [];
    const size = tab.key === "announcements" ? noticeTabLabelSize(lang) : 18;
    return {
      key: tab.key,
      label: (
        <span className="app-announcements-tab-content" style={{ fontSize: size }}>
          {t(tab.label)}
        </span>
      ),
      children: (
        <ul className="app-game-notifications-list">
          {notices.map((notice, index) => (
            <NoticeLine key={index} notice={notice} />
          ))}
        </ul>
      ),
    };
  });
  return (
    <Tabs
      className="app-game-notifications-tabs"
      activeKey={active}
      onChange={(key) => setChosen(key as TabKey)}
      items={items}
      animated={false}
      tabBarGutter={0}
      indicator={{ size: 0 }}
    />
  );
}
