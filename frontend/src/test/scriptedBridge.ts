// A scripted stand-in for the launcher: every call is recorded with its
// arguments and answered by the next scripted answer for its method, or by a
// default record. Held answers let a test decide when (and in which order)
// calls complete; emit() delivers events as the backend would.
import type { Bridge, EventName, Events, MethodName, ResultOf, ShellOperations } from "../bridge";
import { steadyStream } from "../bridge/eventStream";

export interface RecordedCall {
  method: string;
  args: unknown[];
}

type Responder = (args: unknown[]) => unknown;

export interface Held<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}

const DEFAULTS: Partial<Record<string, Responder>> = {
  GetPreference: () => ({
    dataPath: "D:\\Vellmarch",
    lang: "zh_CN",
    enableSpeedLimit: false,
    maxDownloadSpeed: 0,
  }),
  GetConfig: () => ({
    appVersion: "1.0.0",
    enableAppUpdate: true,
    appUpdateURL: "",
    dynamicInformationURL: "",
    enableDebug: false,
    enableGameUpdate: true,
    gameUpdateCDN: [],
    isMainland: true,
    sdk: "tamblin",
  }),
  TryAppUpdate: () => ({ success: true, uptodate: true, error: "" }),
  CheckGameUpdate: () => ({
    currentVersion: "1.0",
    error: "",
    isFirstFetch: false,
    totalUpdateSize: 0,
  }),
  UpdateGame: () => ({ isFailed: false, data: "1.1" }),
  GameRunCheck: () => false,
  PauseOrResumeUpdateGame: () => true,
  ChangeDataDir: () => ({ isSuccess: true, isChanged: false, newPath: "" }),
  PostHeronEvent: () => 200,
};

export class FakeBridge implements Bridge {
  readonly kind = "browser" as const;
  readonly calls: RecordedCall[] = [];
  private readonly scripts = new Map<string, Responder[]>();
  private readonly listeners = new Map<string, Set<(data: unknown) => void>>();

  /** Queues answers for the next calls of method, one per call. */
  answer<M extends MethodName>(method: M, ...results: ResultOf<M>[]): this {
    for (const result of results) this.queue(method, () => result);
    return this;
  }

  /** The next call of method waits until the test settles it. */
  hold<M extends MethodName>(method: M): Held<ResultOf<M>> {
    let held: Held<ResultOf<M>> = { resolve: () => undefined, reject: () => undefined };
    const promise = new Promise<ResultOf<M>>((resolve, reject) => (held = { resolve, reject }));
    this.queue(method, () => promise);
    return {
      resolve: (value) => held.resolve(value),
      reject: (error) => held.reject(error),
    };
  }

  /** The next call of method fails on the page's side, as a broken transport would. */
  fail(method: MethodName, message = "transport closed"): this {
    this.queue(method, () => Promise.reject(new Error(message)));
    return this;
  }

  emit<E extends EventName>(event: E, data: Events[E]): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(data);
  }

  listenerCount(event: EventName): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** Methods called so far, in order; shell operations as "Shell.<Name>". */
  methods(): string[] {
    return this.calls.map((entry) => entry.method);
  }

  callsOf(method: string): unknown[][] {
    return this.calls.filter((entry) => entry.method === method).map((entry) => entry.args);
  }

  /** eventIds of the telemetry posted so far. */
  telemetry(): string[] {
    return this.callsOf("PostHeronEvent").map((args) => String(args[0]));
  }

  readonly call = ((method: string, ...args: unknown[]) => {
    this.calls.push({ method, args });
    const responder = this.scripts.get(method)?.shift() ?? DEFAULTS[method] ?? (() => null);
    try {
      return Promise.resolve(responder(args));
    } catch (error) {
      return Promise.reject(error);
    }
  }) as Bridge["call"];

  readonly on = ((event: string, callback: (data: unknown) => void) => {
    const set = this.listeners.get(event) ?? new Set();
    this.listeners.set(event, set);
    set.add(callback);
    return () => set.delete(callback);
  }) as Bridge["on"];

  readonly onFolderPicker: Bridge["onFolderPicker"] = () => () => undefined;
  readonly answerFolderPicker: Bridge["answerFolderPicker"] = () => Promise.resolve();
  readonly stream = steadyStream;

  readonly shell: ShellOperations = {
    show: () => this.call("Shell.Show"),
    hide: () => this.call("Shell.Hide"),
    minimise: () => this.call("Shell.Minimise"),
    setSize: (width, height) => this.call("Shell.SetSize", width, height),
    setPosition: (x, y) => this.call("Shell.SetPosition", x, y),
    quit: () => this.call("Shell.Quit"),
    openURL: (url) => this.call("Shell.OpenURL", url),
    startDrag: () => this.call("Shell.StartDrag"),
  };

  private queue(method: string, responder: Responder) {
    const list = this.scripts.get(method) ?? [];
    list.push(responder);
    this.scripts.set(method, list);
  }
}

/** Lets every answered call and its follow-ups run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
