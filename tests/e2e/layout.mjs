// Every text of the page fits its box, in all ten languages: the main screen in its states, the
// main button's menu, the settings drawer with its language menu, the message dialogs and the
// update log, in Chromium against the real launcher (browser shell) and a loopback content
// server. A text that runs out of any box around it, or out of the window, is a failure, unless
// it is cut on purpose with an ellipsis.
//   node tests/e2e/layout.mjs <launcher-exe> <publish-tool> [screenshot-dir]
import { execFileSync } from "node:child_process";
import { createReadStream } from "node:fs";
import { mkdir, mkdtemp, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import {
  callLauncher,
  quitLauncher,
  sleep,
  startLauncher,
  waitFor,
} from "./launcher.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../frontend/package.json"));
const { chromium } = require("playwright-core");

const [exeArg, publishArg, shotsArg] = process.argv.slice(2);
if (!exeArg || !publishArg) {
  console.error(
    "usage: node tests/e2e/layout.mjs <launcher-exe> <publish-tool> [screenshot-dir]",
  );
  process.exit(2);
}
const exe = resolve(exeArg);
const shots = resolve(shotsArg ?? join(dirname(exe), "e2e-screenshots"));
const LANGUAGES = [
  "zh_CN",
  "zh_TW",
  "en_US",
  "ja_JP",
  "ko_KR",
  "es_ES",
  "fr_FR",
  "th_TH",
  "id_ID",
  "de_DE",
];
const DESIGN = { width: 1300, height: 778 };

const results = [];
function check(name, ok, detail = "") {
  results.push(ok);
  console.log(
    `${ok ? "ok  " : "FAIL"} ${name}${detail && !ok ? `:\n${detail}` : ""}`,
  );
}

// A one-file game on a content server that can refuse its manifest (for the error dialog) and
// hold the file back (so the download's progress stays on screen while it is measured).
const work = await mkdtemp(join(tmpdir(), "vellmarch-e2e-layout-"));
const tree = join(work, "origin");
execFileSync(publishArg, [
  "sample-game",
  "--out",
  join(work, "game"),
  "--files",
  "1",
  "--size",
  "300001",
]);
execFileSync(publishArg, [
  "--game",
  join(work, "game"),
  "--version",
  "1.0.0",
  "--path-offset",
  "v1",
  "--out",
  tree,
]);
const server = {
  manifestFails: false,
  held: [],
  hold: false,
  release() {
    this.hold = false;
    for (const go of this.held.splice(0)) go();
  },
};
const http = createServer(async (req, res) => {
  const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
  if (name.endsWith("/manifest.json") && server.manifestFails) {
    res.writeHead(500).end();
    return;
  }
  if (server.hold && !name.endsWith("/manifest.json"))
    await new Promise((go) => server.held.push(go));
  const path = normalize(join(tree, name));
  const info = path.startsWith(tree)
    ? await stat(path).catch(() => null)
    : null;
  if (!info?.isFile()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "Content-Length": info.size });
  createReadStream(path).pipe(res);
});
await new Promise((done) => http.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${http.address().port}/`;

/** Texts of the page that leave a box around them: "text: how far, past which box". */
function overflows() {
  const describe = (el) => {
    const classes = [...el.classList].filter(
      (c) => c.startsWith("app-") || c.startsWith("ant-"),
    );
    return `${el.tagName.toLowerCase()}${classes.length ? "." + classes.slice(0, 2).join(".") : ""}`;
  };
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (
      !node.textContent.trim() ||
      !el ||
      ["SCRIPT", "STYLE", "NOSCRIPT"].includes(el.tagName)
    )
      continue;
    if (!el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }))
      continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const text = range.getBoundingClientRect();
    if (text.width === 0 || text.height === 0) continue;
    // Deliberately cut texts show an ellipsis (notice titles, long paths).
    let cut = false;
    for (let a = el; a; a = a.parentElement)
      if (getComputedStyle(a).textOverflow === "ellipsis") cut = true;
    if (cut) continue;
    const boxes = [
      {
        what: "the window",
        r: { left: 0, top: 0, right: innerWidth, bottom: innerHeight },
      },
    ];
    for (let a = el; a && a !== document.body; a = a.parentElement) {
      const style = getComputedStyle(a);
      // Inline boxes only wrap their text; an empty box (an anchor of a popup) holds nothing.
      if (style.display === "inline" || style.display === "contents") continue;
      const r = a.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      boxes.push({ what: describe(a), r });
    }
    // A line's box is taller than its letters: above and below, a part of the font size may
    // stand out; a wrapped line more than that.
    const slack = 0.3 * parseFloat(getComputedStyle(el).fontSize);
    for (const { what, r } of boxes) {
      const side = Math.max(r.left - text.left, text.right - r.right);
      const upright =
        Math.max(r.top - text.top, text.bottom - r.bottom) - slack;
      const past = Math.max(side, upright);
      if (past > 1) {
        found.push(
          `"${node.textContent.trim().slice(0, 40)}" (${describe(el)}) ${Math.round(past)} px past ${what}`,
        );
        break;
      }
    }
  }
  return found;
}

async function measure(page, lang, where) {
  await page.evaluate(() => document.fonts.ready);
  const found = await page.evaluate(overflows);
  check(
    `${lang}: ${where}: every text fits`,
    found.length === 0,
    found.map((f) => `    ${f}`).join("\n"),
  );
}

const visible = (page, selector) =>
  page.waitForSelector(selector, { state: "visible", timeout: 15000 });
const gone = (page, selector) =>
  page.waitForSelector(selector, { state: "detached", timeout: 15000 });
const entryEnabled = (page) =>
  waitFor(
    "the main button to be enabled",
    () => page.$eval(".app-game-entry-btn", (b) => !b.disabled),
    30000,
  );
// Dialog and drawer motions end before a measurement.
const settle = () => sleep(450);

async function runLanguage(page, launcher, lang) {
  await callLauncher(launcher, "SetLanguage", [lang]);
  await callLauncher(launcher, "ClearData");
  // The same address with its token: only a reload starts the page anew.
  if (page.url() === launcher.url) await page.reload({ waitUntil: "load" });
  else await page.goto(launcher.url, { waitUntil: "load" });
  await visible(page, ".app-game-change-path-btn");
  await entryEnabled(page);
  await sleep(300);
  await measure(page, lang, "main screen, first download");

  await page.click(".app-game-entry-menu-btn");
  await visible(page, ".app-game-entry-menu");
  await settle();
  await measure(page, lang, "main button menu");
  await page.mouse.click(650, 300);
  await page.waitForSelector(".app-game-entry-menu", { state: "hidden" });

  await page.click(".app-game-entry-btn");
  await visible(page, ".app-dialog-btn-confirm");
  await settle();
  await measure(page, lang, "update confirmation");
  server.hold = true;
  await page.click(".app-dialog-btn-confirm");
  await gone(page, ".app-dialog-btn-confirm");
  await visible(page, ".app-game-update-speed");
  await sleep(300);
  await measure(page, lang, "main screen, downloading");
  server.release();
  await entryEnabled(page);
  await sleep(300);
  await measure(page, lang, "main screen, ready to start");

  await page.click(".app-window-btn-settings");
  await visible(page, ".app-drawer .ant-drawer-content-wrapper");
  await sleep(700);
  await measure(page, lang, "settings drawer");
  await page.screenshot({ path: join(shots, `layout-drawer-${lang}.png`) });

  await page.hover(".app-language-switch");
  await visible(page, ".app-language-menu");
  await settle();
  await measure(page, lang, "language menu");
  await page.mouse.move(650, 700);
  await page.waitForSelector(".app-language-menu", { state: "hidden" });

  await page.click(".app-check-update");
  await visible(page, ".app-dialog-btn-confirm");
  await settle();
  await measure(page, lang, "tip dialog");
  await page.click(".app-dialog-btn-confirm");
  await gone(page, ".app-dialog-btn-confirm");

  await page.click(".app-clear-data");
  await visible(page, ".app-dialog-btn-cancel");
  await settle();
  await measure(page, lang, "erase confirmation");
  await page.click(".app-dialog-btn-cancel");
  await gone(page, ".app-dialog-btn-cancel");

  await page.click(".app-open-update-log");
  await visible(page, ".app-updatelog .ant-tabs-tab");
  await settle();
  await measure(page, lang, "update log");
  await page.click(".app-updatelog-close");
  await gone(page, ".app-updatelog-title");

  await page.click(".app-window-btn-settings");
  await page.waitForSelector(".app-drawer-container", { state: "hidden" });
  server.manifestFails = true;
  await page.click(".app-game-entry-menu-btn");
  await page.click('.app-game-entry-menu-item[data-key="2"]');
  await visible(page, ".app-dialog-btn-cancel");
  await settle();
  await measure(page, lang, "error dialog");
  server.manifestFails = false;
  await page.click(".app-dialog-btn-confirm");
  await gone(page, ".app-dialog-btn-confirm");
  await entryEnabled(page);
}

await mkdir(shots, { recursive: true });
const launcher = await startLauncher(exe, {
  preference: { lang: "en_US" },
  debug: { isMainland: false, enableGameUpdate: true, gameUpdateCDN: [origin] },
});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const context = await browser.newContext({
    viewport: DESIGN,
    screen: { width: 1920, height: 1080 },
  });
  const page = await context.newPage();
  for (const lang of LANGUAGES) {
    try {
      await runLanguage(page, launcher, lang);
    } catch (error) {
      server.release();
      server.manifestFails = false;
      check(
        `${lang}: run`,
        false,
        error instanceof Error ? error.stack : String(error),
      );
    }
  }
} finally {
  await browser.close();
  const { code } = await quitLauncher(launcher);
  check(
    "the launcher quits with exit code 0",
    code === 0,
    `${code}\n${launcher.log()}`,
  );
  http.close();
  await rm(work, { recursive: true, force: true });
}
const failed = results.filter((ok) => !ok).length;
console.log(`screenshots in ${shots}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
