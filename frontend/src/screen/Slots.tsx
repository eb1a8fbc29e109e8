// MainScreen's regions for the online information and the settings, under
// the names and props the screen renders them by.
export { ChannelBar } from "../panels/ChannelBar";
export type { ChannelBarProps } from "../panels/ChannelBar";
export { NoticePanel, currentInformation } from "../panels/NoticePanel";
export type { NoticePanelProps } from "../panels/NoticePanel";
export { SettingsDrawer } from "../panels/SettingsDrawer";
export type { SettingsDrawerProps } from "../panels/SettingsDrawer";
