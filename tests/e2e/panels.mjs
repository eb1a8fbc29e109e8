// The settings drawer, its update log and the channel row in Chromium against
// the real launcher (browser shell): settings reach the launcher and come back
// in preference.json after quitting.
//   node tests/e2e/panels.mjs <launcher-exe> [screenshot-dir]
// Addresses the page asks the shell to open are caught in the browser and
// recorded, so no system browser starts.
import { mkdir, readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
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

const [exeArg, shotsArg] = process.argv.slice(2);
if (!exeArg) {
  console.error(
    "usage: node tests/e2e/panels.mjs <launcher-exe> [screenshot-dir]",
  );
  process.exit(2);
}
const exe = resolve(exeArg);
const shots = resolve(shotsArg ?? join(dirname(exe), "e2e-screenshots"));
const DESIGN = { width: 1300, height: 778 };

const results = [];
function check(name, ok, detail = "") {
  results.push({ name, ok });
  console.log(
    `${ok ? "ok  " : "FAIL"} ${name}${detail && !ok ? `: ${detail}` : ""}`,
  );
}

/** Quits, and hands back the preference.json the launcher wrote on its way out. */
async function quitWithPreference(launcher) {
  const { code, kept } = await quitLauncher(launcher, async (folder) =>
    JSON.parse(await readFile(join(folder, "preference.json"), "utf8")),
  );
  return { code, saved: kept ?? null };
}

async function openPage(browser, launcher) {
  const context = await browser.newContext({
    viewport: DESIGN,
    screen: { width: 1920, height: 1080 },
  });
  const page = await context.newPage();
  const problems = [];
  const opened = [];
  page.on(
    "console",
    (m) => m.type() === "error" && problems.push(`console: ${m.text()}`),
  );
  page.on("pageerror", (error) =>
    problems.push(`page error: ${error.message}`),
  );
  await page.route("**/_bridge/call", async (route) => {
    const call = JSON.parse(route.request().postData() ?? "{}");
    if (call.method !== "Shell.OpenURL") return route.continue();
    opened.push(call.args[0]);
    return route.fulfill({
      contentType: "application/json",
      body: JSON.stringify({ id: call.id, result: null }),
    });
  });
  await page.goto(launcher.url, { waitUntil: "load" });
  await page.waitForSelector(".app-game-entry-btn");
  await page.evaluate(() => document.fonts.ready);
  await sleep(800);
  return { context, page, problems, opened };
}

const texts = (page, selector) =>
  page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent));

async function openDrawer(page) {
  await page.click(".app-window-btn-settings");
  await page.waitForSelector(".app-drawer .ant-drawer-content-wrapper", {
    state: "visible",
  });
  await sleep(700);
}

async function overseas(browser) {
  const launcher = await startLauncher(exe, {
    preference: {
      lang: "en_US",
      enableSpeedLimit: false,
      maxDownloadSpeed: 4096,
    },
    debug: { isMainland: false },
  });
  let saved = null;
  try {
    const { context, page, problems, opened } = await openPage(
      browser,
      launcher,
    );
    try {
      const channels = await page.$$eval(".app-channel-entry", (n) =>
        n.map((e) => e.dataset.channel),
      );
      check(
        "overseas: the English channel row",
        channels.join() ===
          "official,twitter,facebook,youtube,discord,instagram,chat",
        channels.join(),
      );
      await page.click('[data-channel="discord"] img', { force: true });

      await openDrawer(page);
      const labels = await texts(page, ".app-setting-item");
      check(
        "overseas: the drawer's rows in English",
        labels[0] === "Switch Language" && labels.length === 6,
        labels.join("|"),
      );
      const input = page.locator(".app-speed-limit-input input");
      check(
        "overseas: the speed field starts disabled at the stored value",
        (await input.isDisabled()) && (await input.inputValue()) === "4096",
      );

      // A press on the greyed field chooses the limit and puts the cursor in the field.
      const field = await page.locator(".app-speed-limit-input").boundingBox();
      await page.mouse.click(field.x + field.width / 2, field.y + field.height / 2);
      const chosen = await waitFor(
        "a press on the field to enable it",
        async () => !(await input.isDisabled()),
        5000,
      ).catch(() => false);
      const stored = await callLauncher(launcher, "GetPreference");
      const focused = await input.evaluate((e) => e === document.activeElement);
      check(
        "overseas: a press on the greyed field chooses the limit",
        chosen && focused && stored?.enableSpeedLimit === true,
        `enabled ${chosen}, focused ${focused}, stored ${stored?.enableSpeedLimit}`,
      );

      await page.click(".app-speed-limit-on .ant-radio");
      await waitFor(
        "the field to be enabled",
        async () => !(await input.isDisabled()),
        5000,
      );
      await input.fill("50");
      await input.press("Tab");
      await waitFor(
        "the value to reach its bound",
        async () => (await input.inputValue()) === "128",
        5000,
      );
      check("overseas: 50 becomes 128 on leaving the field", true);

      await page.hover(".app-language-switch");
      await page.click('.app-language-menu-item[data-code="de_DE"]');
      await waitFor(
        "German labels",
        async () =>
          (await texts(page, ".app-setting-item"))[0] === "Sprache ändern",
        5000,
      );
      const title = await page.getAttribute(
        ".app-game-main-theme-title",
        "src",
      );
      check(
        "overseas: German switches the title art",
        title === "/assets/images/app-theme-title-de.png",
        title,
      );

      await page.click(".app-user-agreement");
      await page.screenshot({ path: join(shots, "panels-drawer-de_DE.png") });

      const logs = await callLauncher(launcher, "GetChangeLogs");
      await page.click(".app-open-update-log");
      await page.waitForSelector(".app-updatelog-title", { state: "visible" });
      await sleep(500);
      const tabs = await texts(page, ".app-updatelog .ant-tabs-tab");
      const expected = (Array.isArray(logs) ? logs : []).map(
        (entry) => entry.ver,
      );
      check(
        "overseas: the update log shows the launcher's change log",
        tabs.join() === expected.join(),
        `${tabs} vs ${expected}`,
      );
      await page.screenshot({
        path: join(shots, "panels-update-log-de_DE.png"),
      });
      const margin = await page.$eval(".app-updatelog-content", (text) => {
        const dialog = text.closest(".app-updatelog-container").getBoundingClientRect();
        return Math.round(dialog.right - text.getBoundingClientRect().right);
      });
      check(
        "overseas: the log's lines keep a margin from the dialog's right edge",
        margin >= 16,
        `${margin} px`,
      );
      await page.click(".app-updatelog-close");
      await page.waitForSelector(".app-updatelog-title", { state: "detached" });

      await page.click(".app-open-update-log");
      await page.waitForSelector(".app-updatelog-title", { state: "visible" });
      await sleep(300);
      await page.keyboard.press("Escape");
      const escaped = await page
        .waitForSelector(".app-updatelog-title", { state: "detached", timeout: 5000 })
        .then(() => true)
        .catch(() => false);
      await sleep(500);
      const drawerOpen = await page.$eval(
        ".app-drawer-container",
        (e) => getComputedStyle(e).display !== "none",
      );
      check(
        "overseas: Escape closes the update log and leaves the drawer open",
        escaped && drawerOpen,
        `closed ${escaped}, drawer open ${drawerOpen}`,
      );

      await page.mouse.click(200, 400);
      await waitFor(
        "the drawer to close",
        async () =>
          page.$eval(
            ".app-drawer-container",
            (e) => getComputedStyle(e).display === "none",
          ),
        5000,
      );
      check("overseas: a click on the mask closes the drawer", true);

      check(
        "overseas: links open through the shell",
        opened.length === 2 &&
          opened[0].includes("discord") &&
          opened[1].startsWith("https://"),
        JSON.stringify(opened),
      );
      check(
        "overseas: no console errors",
        problems.length === 0,
        problems.join("; "),
      );
    } finally {
      await context.close();
    }
  } finally {
    const end = await quitWithPreference(launcher);
    saved = end.saved;
    check(
      "overseas: the launcher quits with exit code 0",
      end.code === 0,
      `${end.code}\n${launcher.log()}`,
    );
  }
  check(
    "overseas: preference.json keeps the language and the limit",
    saved?.lang === "de_DE" &&
      saved?.enableSpeedLimit === true &&
      saved?.maxDownloadSpeed === 128,
    JSON.stringify(saved),
  );
}

async function mainland(browser) {
  const launcher = await startLauncher(exe, { preference: { lang: "zh_CN" } });
  try {
    const { context, page, problems } = await openPage(browser, launcher);
    try {
      const channels = await page.$$eval(".app-channel-entry", (n) =>
        n.map((e) => e.dataset.channel),
      );
      check(
        "mainland: the mainland channel row",
        channels.join() === "official,wechat,qq,weibo,chat",
        channels.join(),
      );
      await page.hover('[data-channel="wechat"]');
      await page.waitForSelector(".app-channel-qr", { state: "visible" });
      check("mainland: hovering WeChat shows its QR code", true);
      await page.mouse.move(600, 600);
      await openDrawer(page);
      check(
        "mainland: no language row",
        (await page.$(".app-language-switch")) === null,
      );
      await page.screenshot({
        path: join(shots, "panels-drawer-mainland.png"),
      });
      check(
        "mainland: no console errors",
        problems.length === 0,
        problems.join("; "),
      );
    } finally {
      await context.close();
    }
  } finally {
    const end = await quitWithPreference(launcher);
    check(
      "mainland: the launcher quits with exit code 0",
      end.code === 0,
      `${end.code}\n${launcher.log()}`,
    );
  }
}

await mkdir(shots, { recursive: true });
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
try {
  for (const run of [overseas, mainland]) {
    try {
      await run(browser);
    } catch (error) {
      check(
        `${run.name}: run`,
        false,
        error instanceof Error ? error.stack : String(error),
      );
    }
  }
} finally {
  await browser.close();
}

const failed = results.filter((result) => !result.ok).length;
console.log(`screenshots in ${shots}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
