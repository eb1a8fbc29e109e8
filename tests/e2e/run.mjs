// Drives the real launcher in its browser shell with Debian's Chromium:
//   node tests/e2e/run.mjs <launcher-exe> [screenshot-dir]
// Each language runs its own launcher copy in a temporary folder (the
// preferences live beside the executable). Screenshots default to
// <folder of the executable>/e2e-screenshots.
import { mkdir } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { sleep, startLauncher, quitLauncher, waitFor, windowRecord } from "./launcher.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../frontend/package.json"));
const { chromium } = require("playwright-core");

const [exeArg, shotsArg] = process.argv.slice(2);
if (!exeArg) {
  console.error("usage: node tests/e2e/run.mjs <launcher-exe> [screenshot-dir]");
  process.exit(2);
}
const exe = resolve(exeArg);
const shots = resolve(shotsArg ?? join(dirname(exe), "e2e-screenshots"));
const LANGUAGES = ["zh_CN", "en_US", "ko_KR", "de_DE"];
const DESIGN = { width: 1300, height: 778 };
const TITLE_ART = {
  zh_CN: "/assets/images/app-theme-title-zh.png",
  en_US: "/assets/images/app-theme-title-en.png",
  ko_KR: "/assets/images/app-theme-title-ko.png",
  de_DE: "/assets/images/app-theme-title-de.png",
};

const results = [];
function check(name, ok, detail = "") {
  results.push({ name, ok });
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${detail && !ok ? `: ${detail}` : ""}`);
}

const zoomOf = (page) => page.evaluate(() => Number(document.body.style.zoom || "NaN"));

async function runLanguage(browser, lang, first) {
  const launcher = await startLauncher(exe, { preference: { lang } });
  const context = await browser.newContext({
    viewport: DESIGN,
    // The page fits the window to the screen; a large screen leaves it at the design size.
    screen: { width: 1920, height: 1080 },
  });
  const page = await context.newPage();
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} ${response.url()}`);
  });
  try {
    await page.goto(launcher.url, { waitUntil: "load" });
    const shown = await waitFor(
      "the window to be shown",
      async () => (await windowRecord(launcher)).visible,
    );
    check(`${lang}: the page shows the window`, shown === true);
    await page.waitForFunction(
      (code) => document.querySelector(".app-game-entry-btn")?.classList.contains(code),
      lang,
    );
    // The launcher check and the game check end in a usable main button, or,
    // when a step fails, in its dialog; never in a screen that waits for ever.
    const settled = await waitFor("the start-up checks to settle", () =>
      page.evaluate(() => {
        const button = document.querySelector(".app-game-entry-btn");
        if (button && !button.disabled) return "main button";
        return document.querySelector(".app-dialog-content") ? "dialog" : undefined;
      }),
    ).catch(() => undefined);
    check(`${lang}: the start-up checks settle`, settled !== undefined);
    await page.evaluate(() => document.fonts.ready);
    await sleep(1200);

    const record = await windowRecord(launcher);
    check(
      `${lang}: window record is 1300 x 778`,
      record.width === 1300 && record.height === 778,
      JSON.stringify(record),
    );
    check(`${lang}: zoom is 1`, (await zoomOf(page)) === 1, String(await zoomOf(page)));
    const look = await page.evaluate(() => ({
      title: document.querySelector(".app-game-main-theme-title")?.getAttribute("src"),
      koreanMark: document.querySelector(".app-game-main-theme-komark") !== null,
    }));
    check(
      `${lang}: title art and rating mark follow the language`,
      look.title === TITLE_ART[lang] && look.koreanMark === (lang === "ko_KR"),
      JSON.stringify(look),
    );
    await page.screenshot({ path: join(shots, `main-${lang}.png`) });

    if (first) {
      await page.setViewportSize({ width: 1216, height: 728 });
      await sleep(300);
      const zoom = await zoomOf(page);
      // The style keeps six significant digits.
      check(
        "a 1216-wide window zooms to 1216/1300",
        Math.abs(zoom - 1216 / 1300) < 1e-5,
        String(zoom),
      );
      await page.setViewportSize(DESIGN);
      await sleep(300);
      check("back at 1300 the zoom is 1 again", (await zoomOf(page)) === 1);
    }
    check(`${lang}: no console errors`, problems.length === 0, problems.join("; "));
  } finally {
    await context.close();
    const { code } = await quitLauncher(launcher);
    check(`${lang}: the launcher quits with exit code 0`, code === 0, `${code}\n${launcher.log()}`);
  }
}

await mkdir(shots, { recursive: true });
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
try {
  for (const [index, lang] of LANGUAGES.entries()) {
    try {
      await runLanguage(browser, lang, index === 0);
    } catch (error) {
      check(`${lang}: run`, false, error instanceof Error ? error.message : String(error));
    }
  }
} finally {
  await browser.close();
}

const failed = results.filter((result) => !result.ok).length;
console.log(`screenshots in ${shots}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
