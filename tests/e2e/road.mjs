// The player's road in Chromium against the real launcher (browser shell): a first start
// finds no installation, the player confirms the download of a published sample game from a
// loopback content server, the progress runs to the end, and the main button starts the game,
// which receives its command line.
//   node tests/e2e/road.mjs <launcher-exe> <publish-tool> [screenshot-dir]
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { serveTree } from "./content_server.mjs";
import { quitLauncher, startLauncher, waitFor } from "./launcher.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../frontend/package.json"));
const { chromium } = require("playwright-core");

const [exeArg, publishArg, shotsArg] = process.argv.slice(2);
if (!exeArg || !publishArg) {
  console.error("usage: node tests/e2e/road.mjs <launcher-exe> <publish-tool> [screenshot-dir]");
  process.exit(2);
}
const exe = resolve(exeArg);
const shots = resolve(shotsArg ?? join(dirname(exe), "e2e-screenshots"));

const results = [];
function check(name, ok, detail = "") {
  results.push(ok);
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${detail && !ok ? `: ${detail}` : ""}`);
}

// A published sample game in a content tree, served by a static server on loopback.
const work = await mkdtemp(join(tmpdir(), "vellmarch-e2e-road-"));
const tree = join(work, "origin");
execFileSync(publishArg, ["sample-game", "--out", join(work, "game"), "--files", "5", "--size", "700001", "--seconds", "1"]);
execFileSync(publishArg, ["--game", join(work, "game"), "--version", "2.0.0", "--path-offset", "v2", "--out", tree]);
const server = await serveTree(tree);
const origin = server.origin;

const launcher = await startLauncher(exe, {
  preference: { lang: "en_US" },
  debug: { enableGameUpdate: true, gameUpdateCDN: [origin] },
});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1300, height: 778 } });
  const entry = page.locator(".app-game-entry-text");
  await page.goto(launcher.url);
  await waitFor("the first-fetch state", async () => (await entry.textContent()) === "Download Game");
  check("a first start offers the download", true);

  await page.click(".app-game-entry-btn");
  await page.click(".app-dialog-btn-confirm");
  const done = await waitFor(
    "the download to end",
    async () => (await entry.textContent()) === "Launch",
    60000,
  ).catch(() => false);
  check("the download runs to the end", done, await entry.textContent());
  const manifest = JSON.parse(await readFile(join(launcher.folder, "data", "manifest.json"), "utf8"));
  check("the local manifest carries the new version", manifest.version === "2.0.0", manifest.version);
  await mkdir(shots, { recursive: true });
  await page.screenshot({ path: join(shots, "road-done-en_US.png") });

  await page.click(".app-game-entry-btn");
  const record = join(launcher.folder, "data", "game", "Game", "Binaries", "Win64", "last-start.txt");
  const started = await waitFor("the game to start", () => readFile(record, "utf8"), 20000).catch(() => "");
  const lines = started.split("\n");
  check("the game gets -FeatureLevelES31 and the channel", lines[1] === "-FeatureLevelES31" && lines[2] === "-ChannelID=tamblin", started);
  check(
    "the game gets -userdir with its quotes",
    lines[3] === `-userdir="${join(launcher.folder, "data", "game")}"`,
    lines[3],
  );
  await page.waitForTimeout(300);
} catch (error) {
  check(`run: ${error.message}`, false);
} finally {
  await browser.close();
  const { code } = await quitLauncher(launcher);
  check("the launcher quits with exit code 0", code === 0, String(code));
  server.close();
  await rm(work, { recursive: true, force: true });
}
const failed = results.filter((ok) => !ok).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
