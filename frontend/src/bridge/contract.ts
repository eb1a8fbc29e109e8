// Records, bound methods and events that cross between the page and the
// launcher. Keys are exactly the JSON keys the backend writes.
// tests/unit/contract_test.cpp reads Methods, Events and ShellEvents and holds
// their names and argument counts against the backend, so each method stays
// written as Method<[arguments], result>; contract.test.ts sends each method
// through every shell's transport.

export interface Config {
  appVersion: string;
  enableAppUpdate: boolean;
  appUpdateURL: string;
  dynamicInformationURL: string;
  enableDebug: boolean;
  enableGameUpdate: boolean;
  gameUpdateCDN: string[] | null;
  isMainland: boolean;
  sdk: string;
}

export interface Preference {
  dataPath: string;
  lang: string;
  enableSpeedLimit: boolean;
  maxDownloadSpeed: number;
}

export interface CheckGameUpdateResult {
  currentVersion: string;
  error: string;
  isFirstFetch: boolean;
  totalUpdateSize: number;
}

export interface UpdateGameResult {
  isFailed: boolean;
  /** An error key when isFailed, otherwise the new content version. */
  data: string;
}

export interface ChangeDataDirResult {
  isSuccess: boolean;
  isChanged: boolean;
  newPath: string;
}

export interface AppUpdateResult {
  success: boolean;
  uptodate: boolean;
  error: string;
}

export interface ChangeLogDisplayInfo {
  ver: string;
  date: string;
  content: string;
}

export interface UpdateProgress {
  total: number;
  downloaded: number;
  speed: number;
}

export interface CheckGameProgress {
  total: number;
  verified: number;
}

export interface Banner {
  img: string;
  link: string;
}

export interface Notice {
  title: string;
  link: string;
  time: string;
}

export interface DynamicInformations {
  banner: Banner[] | null;
  announcement: Notice[] | null;
  activities: Notice[] | null;
  news: Notice[] | null;
}

/** Keyed by language code or "default". */
export type DynamicInformationsByLanguage = Record<string, DynamicInformations>;

interface Method<A extends unknown[], R> {
  args: A;
  result: R;
}

/** Bound methods of the App, then the shell's own operations. */
export interface Methods {
  ChangeDataDir: Method<[title: string], ChangeDataDirResult>;
  CheckGameUpdate: Method<[fullCheck: boolean], CheckGameUpdateResult>;
  ClearData: Method<[], null>;
  ExploreDataDir: Method<[], null>;
  GameRunCheck: Method<[], boolean>;
  GetChangeLogs: Method<[], ChangeLogDisplayInfo[] | null>;
  GetConfig: Method<[], Config>;
  GetPreference: Method<[], Preference>;
  PauseOrResumeUpdateGame: Method<[], boolean>;
  PostHeronEvent: Method<
    [eventId: string, eventDesc: string, eventVal: string, extras: string[]],
    number
  >;
  SetEnableSpeedLimit: Method<[value: boolean], boolean>;
  SetLanguage: Method<[code: string], string>;
  SetMaxDownloadSpeed: Method<[value: number], number>;
  StartGame: Method<[], null>;
  TryAppUpdate: Method<[], AppUpdateResult>;
  UpdateGame: Method<[], UpdateGameResult>;

  "Shell.Show": Method<[], null>;
  "Shell.Hide": Method<[], null>;
  "Shell.Minimise": Method<[], null>;
  "Shell.SetSize": Method<[width: number, height: number], null>;
  "Shell.SetPosition": Method<[x: number, y: number], null>;
  "Shell.Quit": Method<[], null>;
  "Shell.OpenURL": Method<[url: string], null>;
  "Shell.StartDrag": Method<[], null>;
  "Shell.DomReady": Method<[], null>;
}

export type MethodName = keyof Methods;
export type ArgsOf<M extends MethodName> = Methods[M]["args"];
export type ResultOf<M extends MethodName> = Methods[M]["result"];

/** Events the backend emits to the page. */
export interface Events {
  "app-update-progress": UpdateProgress;
  "game-update-progress": UpdateProgress;
  "game-check-progress": CheckGameProgress;
  "app-dynamic-information": DynamicInformationsByLanguage;
}

export type EventName = keyof Events;

/** Events that only the bridge itself handles. */
export interface ShellEvents {
  "shell:reload": null;
  "shell:folder-picker": { title: string; path: string };
  "shell:ended": null;
}

export interface CallRecord {
  id: number;
  method: string;
  args: unknown[];
}

export type IncomingRecord =
  | { id: number; result: unknown }
  | { id: number; error: string }
  | { event: string; data: unknown };
