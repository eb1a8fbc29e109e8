// Every text of the page fits its box, in all ten languages: the main screen in its states with
// online notices (Chinese ones drawn with a font that has their letters), the main button's menu,
// the settings drawer (each row's buttons on one line) with its language menu, the message
// dialogs and the update log, in Chromium against the real launcher (browser shell) and a loopback content
// server. A text that runs out of any box around it, or out of the window, is a failure, unless
// it is cut on purpose with an ellipsis.
//   node tests/e2e/layout.mjs <launcher-exe> <publish-tool> [screenshot-dir]
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { serveTree } from "./content_server.mjs";
import { callLauncher, quitLauncher, sleep, startLauncher, waitFor } from "./launcher.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../frontend/package.json"));
const { chromium } = require("playwright-core");

const [exeArg, publishArg, shotsArg] = process.argv.slice(2);
if (!exeArg || !publishArg) {
  console.error("usage: node tests/e2e/layout.mjs <launcher-exe> <publish-tool> [screenshot-dir]");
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
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${detail && !ok ? `:\n${detail}` : ""}`);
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

// Online notices in Chinese, whose letters the page's own fonts (cut to the page's texts) do not
// all carry: the system must have a font for them. The other languages show the "default" ones.
const notices = (titles) => ({
  banner: [],
  announcement: titles.map((title, i) => ({
    title,
    link: `https://www.vellmarch.example/notice/${i}`,
    time: i === 0 ? "2026-12-30 10:00:00" : "2025-11-02",
  })),
  activities: [],
  news: [],
});
await writeFile(
  join(tree, "information.json"),
  JSON.stringify({
    default: notices(["Winter festival: the wolf king returns", "Maintenance on Thursday"]),
    zh_CN: notices(["冬季庆典开启：雪原狼王限时挑战与丰厚奖励等你来拿", "周四例行维护公告"]),
    zh_TW: notices(["冬季慶典開啟：雪原狼王限時挑戰與豐厚獎勵等你來拿", "週四例行維護公告"]),
  }),
);
/**
 * Letters of the notice titles drawn as the box of a missing glyph: on a canvas in the titles'
 * own font, each looks the same as a code point that no font has.
 */
function lettersWithoutGlyph() {
  const titles = [...document.querySelectorAll(".app-game-notifications-title")];
  if (titles.length === 0) return ["(no notice title to look at)"];
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 48;
  const g = canvas.getContext("2d", { willReadFrequently: true });
  g.font = getComputedStyle(titles[0]).font;
  const draw = (letter) => {
    g.clearRect(0, 0, 48, 48);
    g.fillText(letter, 4, 36);
    return g.getImageData(0, 0, 48, 48).data.join();
  };
  const box = draw("\u0378");
  const missing = new Set();
  for (const title of titles)
    for (const letter of title.textContent)
      if (letter.trim() && draw(letter) === box) missing.add(letter);
  return [...missing];
}

const server = {
  manifestFails: false,
  held: [],
  hold: false,
  release() {
    this.hold = false;
    for (const go of this.held.splice(0)) go();
  },
};
const http = await serveTree(tree, async (name, res) => {
  if (name.endsWith("/manifest.json")) {
    if (!server.manifestFails) return false;
    res.writeHead(500).end();
    return true;
  }
  if (server.hold) await new Promise((go) => server.held.push(go));
  return false;
});
const origin = http.origin;

/**
 * Texts of the page that leave a box around them: "text: how far, past which box". Words are
 * measured, not the spaces between them (pre-wrapped spaces may hang past a line's end). Below
 * and above a box that scrolls vertically, text is reached by scrolling: from there on only
 * the sides count. Sideways, nothing may stand out.
 */
function overflows() {
  const describe = (el) => {
    const classes = [...el.classList].filter((c) => c.startsWith("app-") || c.startsWith("ant-"));
    return `${el.tagName.toLowerCase()}${classes.length ? "." + classes.slice(0, 2).join(".") : ""}`;
  };
  const scrolls = (value) => value === "auto" || value === "scroll";
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!node.textContent.trim() || !el || ["SCRIPT", "STYLE", "NOSCRIPT"].includes(el.tagName))
      continue;
    if (!el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    // Deliberately cut texts show an ellipsis (notice titles, long paths).
    let cut = false;
    for (let a = el; a; a = a.parentElement)
      if (getComputedStyle(a).textOverflow === "ellipsis") cut = true;
    if (cut) continue;
    const words = [];
    for (const word of node.textContent.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      for (const r of range.getClientRects()) if (r.width > 0 && r.height > 0) words.push(r);
    }
    if (words.length === 0) continue;
    const boxes = [];
    let y = true;
    for (let a = el; a && a !== document.body; a = a.parentElement) {
      const style = getComputedStyle(a);
      // Inline boxes only wrap their text; an empty box (an anchor of a popup) holds nothing.
      if (style.display === "inline" || style.display === "contents") continue;
      if (scrolls(style.overflowY)) y = false;
      const r = a.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) boxes.push({ what: describe(a), r, y });
    }
    boxes.push({
      what: "the window",
      r: { left: 0, top: 0, right: innerWidth, bottom: innerHeight },
      y,
    });
    // A line's box is taller than its letters: above and below, a part of the font size may
    // stand out; a wrapped line more than that.
    const slack = 0.3 * parseFloat(getComputedStyle(el).fontSize);
    const text = {
      left: Math.min(...words.map((w) => w.left)),
      right: Math.max(...words.map((w) => w.right)),
      top: Math.min(...words.map((w) => w.top)),
      bottom: Math.max(...words.map((w) => w.bottom)),
    };
    for (const { what, r, y: down } of boxes) {
      const side = Math.max(r.left - text.left, text.right - r.right);
      const upright = down ? Math.max(r.top - text.top, text.bottom - r.bottom) - slack : 0;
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

// Opens a dialog, measures it and closes it with the given button.
async function measureDialog(page, lang, where, opener, closer) {
  await page.click(opener);
  await visible(page, closer);
  await settle();
  await measure(page, lang, where);
  await page.click(closer);
  await gone(page, closer);
}

// The page's event stream is refused while the notice of its loss is measured.
const EVENTS = "**/_bridge/events?*";
const refuseStream = (route) => route.fulfill({ status: 503, body: "busy" });

async function runLanguage(page, launcher, lang) {
  await callLauncher(launcher, "SetLanguage", [lang]);
  await callLauncher(launcher, "ClearData");
  await page.route(EVENTS, refuseStream);
  // The same address with its token: only a reload starts the page anew.
  if (page.url() === launcher.url) await page.reload({ waitUntil: "load" });
  else await page.goto(launcher.url, { waitUntil: "load" });
  await visible(page, ".app-stream-notice");
  await measure(page, lang, "event stream notice");
  await page.unroute(EVENTS, refuseStream);
  await gone(page, ".app-stream-notice");
  await visible(page, ".app-game-change-path-btn");
  await entryEnabled(page);
  await visible(page, ".app-game-notifications-title");
  await sleep(300);
  await measure(page, lang, "main screen, first download");
  if (lang === "zh_CN" || lang === "zh_TW") {
    const missing = await page.evaluate(lettersWithoutGlyph);
    check(
      `${lang}: notices are drawn with a font that has their letters`,
      missing.length === 0,
      `    no glyph for ${missing.join("")} (a Chinese font is missing: scripts/setup installs one)`,
    );
    await page.screenshot({ path: join(shots, `layout-notices-${lang}.png`) });
  }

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
  // Each row's buttons stand on one line: a button pushed to a second line reads as broken.
  const wrapped = await page.$$eval(".app-drawer .app-setting-row", (values) =>
    values.flatMap((value) => {
      const tops = [...value.querySelectorAll("button")].map((b) =>
        Math.round(b.getBoundingClientRect().top),
      );
      return new Set(tops).size > 1
        ? [[...value.querySelectorAll("button")].map((b) => b.textContent).join(" | ")]
        : [];
    }),
  );
  check(
    `${lang}: settings drawer: each row's buttons on one line`,
    wrapped.length === 0,
    wrapped.join("\n"),
  );

  await page.hover(".app-language-switch");
  await visible(page, ".app-language-menu");
  await settle();
  await measure(page, lang, "language menu");
  await page.mouse.move(650, 700);
  await page.waitForSelector(".app-language-menu", { state: "hidden" });

  await measureDialog(page, lang, "tip dialog", ".app-check-update", ".app-dialog-btn-confirm");
  await measureDialog(
    page,
    lang,
    "erase confirmation",
    ".app-clear-data",
    ".app-dialog-btn-cancel",
  );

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
  debug: {
    isMainland: false,
    enableGameUpdate: true,
    gameUpdateCDN: [origin],
    dynamicInformationURL: `${origin}information.json`,
  },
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
      await page.unroute(EVENTS);
      check(`${lang}: run`, false, error instanceof Error ? error.stack : String(error));
    }
  }
} finally {
  await browser.close();
  const { code } = await quitLauncher(launcher);
  check("the launcher quits with exit code 0", code === 0, `${code}\n${launcher.log()}`);
  http.close();
  await rm(work, { recursive: true, force: true });
}
const failed = results.filter((ok) => !ok).length;
console.log(`screenshots in ${shots}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
