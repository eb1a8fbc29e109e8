// Every method of the contract goes out as the same record text through each
// shell's transport, and its answer comes back the same. The backend reads one
// record format for all shells (tests/unit/contract_test.cpp holds the method
// names and argument counts against it), so a transport that encoded a call
// its own way would break only on that shell.
import { describe, expect, it } from "vitest";
import type { ArgsOf, Bridge, CallRecord, MethodName } from ".";
import type { Responder } from "../test/fakeShells";
import { browserShell, gtkShell, webView2Shell } from "../test/fakeShells";

// One call of each method with arguments of its declared types; the type makes
// a method added to the contract fail the page's type check until it is here.
const samples: { [M in MethodName]: ArgsOf<M> } = {
  ChangeDataDir: ["Change Path"],
  CheckGameUpdate: [true],
  ClearData: [],
  ExploreDataDir: [],
  GameRunCheck: [],
  GetChangeLogs: [],
  GetConfig: [],
  GetPreference: [],
  PauseOrResumeUpdateGame: [],
  PostHeronEvent: ["launcher_start", 'a "quoted" \\ path', "", ["k=v", "\u00fc\u2192\u4e2d"]],
  SetEnableSpeedLimit: [false],
  SetLanguage: ["de_DE"],
  SetMaxDownloadSpeed: [0.5],
  StartGame: [],
  TryAppUpdate: [],
  UpdateGame: [],
  "Shell.Show": [],
  "Shell.Hide": [],
  "Shell.Minimise": [],
  "Shell.SetSize": [1216, 728],
  "Shell.SetPosition": [-20, 0],
  "Shell.Quit": [],
  "Shell.OpenURL": ["https://vellmarch.example/news?id=1&lang=de"],
  "Shell.StartDrag": [],
  "Shell.DomReady": [],
};

// Answers each call with what it asked, and fails the odd ones so errors cross too.
const echo: Responder = (call) =>
  call.id % 3 === 0
    ? { id: call.id, error: `${call.method} refused` }
    : { id: call.id, result: { method: call.method, args: call.args } };

const transports: Record<string, (respond: Responder) => { bridge: Bridge; sent: string[] }> = {
  GTK: (respond) => gtkShell(respond),
  WebView2: (respond) => webView2Shell(respond),
  browser: (respond) => browserShell(200, respond),
};

function callSample<M extends MethodName>(bridge: Bridge, method: M) {
  const args: ArgsOf<M> = samples[method];
  return bridge.call(method, ...args).then(
    (result) => ({ result }),
    (e: Error) => ({ error: e.message }),
  );
}

const callEveryMethod = (bridge: Bridge) =>
  Promise.all((Object.keys(samples) as MethodName[]).map((method) => callSample(bridge, method)));

describe("contract across transports", () => {
  it("sends every method's call as the same record text and settles it the same", async () => {
    const expected = Object.entries(samples).map(([method, args], i) =>
      JSON.stringify({ id: i + 1, method, args } satisfies CallRecord),
    );
    const outcomes: Record<string, unknown> = {};
    for (const [name, open] of Object.entries(transports)) {
      const { bridge, sent } = open(echo);
      outcomes[name] = await callEveryMethod(bridge);
      expect(sent, name).toEqual(expected);
    }
    const first = Object.values(outcomes)[0];
    for (const [name, outcome] of Object.entries(outcomes)) expect(outcome, name).toEqual(first);
    expect(first).toContainEqual({ error: "ClearData: ClearData refused" });
    expect(first).toContainEqual({
      result: { method: "Shell.SetSize", args: [1216, 728] },
    });
  });
});
