// Test-only stand-in for the launcher's browser shell: serves dist/ and the
// /_bridge endpoints on 127.0.0.1 with canned answers, so the page can be
// looked at without a built launcher.
//   node scripts/fake-shell.mjs [--port N] [--lang zh_CN] [--mainland] [--assets DIR]
//                               [--update-size BYTES] [--first-fetch] [--fail KEY]
// --assets serves /assets/ from DIR instead of dist/assets/. --update-size makes the
// game check find that much to download (--first-fetch: as a first install), and
// --fail makes the download fail with that key; the download emits progress.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const index = args.indexOf(`--${name}`);
  return index >= 0 ? args[index + 1] : fallback;
};
const port = Number(option("port", "0"));
const lang = option("lang", "zh_CN");
const mainland = args.includes("--mainland");
const updateSize = Number(option("update-size", "0"));
const firstFetch = args.includes("--first-fetch");
const failKey = option("fail", "");
const token = "fake-token";
const root = resolve(fileURLToPath(new URL("../dist", import.meta.url)));
const assets = option("assets", "") ? resolve(option("assets", "")) : join(root, "assets");

const windowRecord = { visible: false, minimised: false, width: 1300, height: 778, x: 0, y: 0 };
const streams = new Set();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let remaining = updateSize;
let paused = false;

function emit(event, data) {
  for (const stream of streams) stream.write(`data: ${JSON.stringify({ event, data })}\n\n`);
}

async function download() {
  const total = remaining;
  let downloaded = 0;
  while (downloaded < total) {
    await sleep(200);
    if (paused) continue;
    downloaded = Math.min(total, downloaded + Math.ceil(total / 25));
    emit("game-update-progress", { total, downloaded, speed: Math.ceil(total / 5) });
  }
  if (failKey) return { isFailed: true, data: failKey };
  remaining = 0;
  return { isFailed: false, data: "1.1.0" };
}

async function checkGame() {
  for (let verified = 0; verified <= 400; verified += 100) {
    emit("game-check-progress", { total: 400, verified });
    await sleep(150);
  }
  return {
    currentVersion: remaining > 0 && firstFetch ? "--" : "1.0.0",
    error: "",
    isFirstFetch: remaining > 0 && firstFetch,
    totalUpdateSize: remaining,
  };
}

const answers = {
  GetPreference: () => ({
    dataPath: "C:\\Games\\Vellmarch\\data",
    lang,
    enableSpeedLimit: false,
    maxDownloadSpeed: 0,
  }),
  GetConfig: () => ({
    appVersion: "1.0.0",
    enableAppUpdate: true,
    appUpdateURL: "",
    dynamicInformationURL: "",
    enableDebug: true,
    enableGameUpdate: true,
    gameUpdateCDN: [],
    isMainland: mainland,
    sdk: "tamblin",
  }),
  TryAppUpdate: () => ({ success: true, uptodate: true, error: "" }),
  CheckGameUpdate: checkGame,
  UpdateGame: download,
  PauseOrResumeUpdateGame: () => (paused = !paused),
  GameRunCheck: () => false,
  StartGame: () => sleep(2000).then(() => null),
  PostHeronEvent: () => 200,
  "Shell.Show": () => ((windowRecord.visible = true), null),
  "Shell.Hide": () => ((windowRecord.visible = false), null),
  "Shell.SetSize": ([w, h]) => (Object.assign(windowRecord, { width: w, height: h }), null),
  "Shell.SetPosition": ([x, y]) => (Object.assign(windowRecord, { x, y }), null),
};

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".ttf": "font/ttf",
  ".mp4": "video/mp4",
};

function body(request) {
  return new Promise((done) => {
    let text = "";
    request.on("data", (chunk) => (text += chunk));
    request.on("end", () => done(text));
  });
}

const server = createServer(async (request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  const tokenOk =
    request.headers["x-bridge-token"] === token || url.searchParams.get("token") === token;
  if (url.pathname.startsWith("/_bridge/")) {
    if (!tokenOk) return response.writeHead(403).end();
    if (url.pathname === "/_bridge/call") {
      const call = JSON.parse(await body(request));
      const answer = answers[call.method];
      const result = answer ? await answer(call.args) : null;
      response.writeHead(200, { "Content-Type": "application/json" });
      return response.end(JSON.stringify({ id: call.id, result: result ?? null }));
    }
    if (url.pathname === "/_bridge/events") {
      response.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
      response.write(": open\n\n");
      streams.add(response);
      request.on("close", () => streams.delete(response));
      return;
    }
    if (url.pathname === "/_bridge/window") {
      response.writeHead(200, { "Content-Type": "application/json" });
      return response.end(JSON.stringify(windowRecord));
    }
    if (url.pathname === "/_bridge/folder-picker") {
      await body(request);
      return response.writeHead(200).end("{}");
    }
    return response.writeHead(404).end();
  }
  const inAssets = url.pathname.startsWith("/assets/");
  const base = inAssets ? assets : root;
  const relative = inAssets ? url.pathname.slice("/assets/".length) : url.pathname;
  const path = normalize(join(base, relative === "/" ? "index.html" : relative));
  if (!path.startsWith(base)) return response.writeHead(404).end();
  try {
    const data = await readFile(path);
    response.writeHead(200, { "Content-Type": types[extname(path)] ?? "application/octet-stream" });
    response.end(data);
  } catch {
    response.writeHead(404).end();
  }
});

server.listen(port, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/#token=${token}`);
});
