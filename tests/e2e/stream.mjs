// The page keeps its event stream: in Chromium against the real launcher (browser shell), the
// first event-stream requests are refused with 503; the page says so, asks again after a pause
// that grows, and once a stream opens the notice goes and the launcher's events reach it. When the
// launcher then quits, the tab says that it has ended and none of its buttons acts any more.
//   node tests/e2e/stream.mjs <launcher-exe> [screenshot-dir]
import { mkdir } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { callLauncher, quitLauncher, sleep, startLauncher } from "./launcher.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../frontend/package.json"));
const { chromium } = require("playwright-core");

const [exeArg, shotsArg] = process.argv.slice(2);
if (!exeArg) {
  console.error("usage: node tests/e2e/stream.mjs <launcher-exe> [screenshot-dir]");
  process.exit(2);
}
const exe = resolve(exeArg);
const shots = resolve(shotsArg ?? join(dirname(exe), "e2e-screenshots"));
const REFUSED = 2;

const results = [];
function check(name, ok, detail = "") {
  results.push(ok);
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${detail && !ok ? `: ${detail}` : ""}`);
}

await mkdir(shots, { recursive: true });
const launcher = await startLauncher(exe, { preference: { lang: "en_US" } });
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const context = await browser.newContext({
    viewport: { width: 1300, height: 778 },
    screen: { width: 1920, height: 1080 },
  });
  const page = await context.newPage();
  const asked = [];
  await page.route("**/_bridge/events?*", (route) => {
    asked.push(Date.now());
    if (asked.length > REFUSED) return route.continue();
    return route.fulfill({
      status: 503,
      contentType: "text/plain",
      body: "busy",
    });
  });
  await page.goto(launcher.url, { waitUntil: "load" });

  const notice = await page
    .waitForSelector(".app-stream-notice", { state: "visible", timeout: 10000 })
    .catch(() => null);
  check("a refused stream shows the notice", notice !== null);
  const text = notice ? await notice.textContent() : "";
  check("the notice is in the page's language", text === "Reconnecting to the launcher...", text);
  await page.screenshot({ path: join(shots, "stream-refused.png") });

  const back = await page
    .waitForSelector(".app-stream-notice", {
      state: "detached",
      timeout: 15000,
    })
    .then(() => true)
    .catch(() => false);
  check("the notice goes once a stream opens", back);
  // A little longer than the next pause would be: a duplicate stream would have been asked by now.
  await sleep(2500);
  const pauses = asked.slice(1).map((at, i) => at - asked[i]);
  check(
    "the stream is asked again after growing pauses, and only once it is open",
    asked.length === REFUSED + 1 && pauses[0] >= 400 && pauses[1] >= 900,
    `asked ${asked.length} times, pauses ${pauses.join(", ")} ms`,
  );

  // The browser shell's folder picker is an event: it reaches only a page with an open stream
  // (without one the launcher answers as cancelled at once).
  const answer = callLauncher(launcher, "ChangeDataDir", ["Pick the folder"]);
  // The element once it is in that state, or null after the limit.
  const reached = (selector, state, timeout) =>
    page.waitForSelector(selector, { state, timeout }).catch(() => null);
  const picker = await reached(".app-folder-picker .ant-modal-title", "visible", 10000);
  const title = picker ? await picker.textContent() : "";
  check("the launcher's events reach the page", title === "Pick the folder", title);
  const start = picker ? await page.inputValue(".app-folder-picker-input") : "";
  const dataFolder = join(launcher.folder, "data");
  check("the picker starts at the data folder", start === dataFolder, `${start} != ${dataFolder}`);
  if (picker) await page.click(".app-folder-picker .ant-btn-default");
  const result = await Promise.race([answer, sleep(10000).then(() => "timeout")]);
  check(
    "the picker's answer reaches the launcher",
    picker !== null && result !== "timeout" && result?.isChanged === false,
    JSON.stringify(result),
  );

  // The picker's closing, so the screenshot below shows only what the end brings.
  await reached(".app-folder-picker .ant-modal", "hidden", 5000);
  const { code } = await quitLauncher(launcher);
  check("the launcher quits with exit code 0", code === 0, `${code}\n${launcher.log()}`);
  const ended = await reached(".app-launcher-ended", "visible", 10000);
  const endedText = ended ? await ended.textContent() : "";
  check(
    "the tab of an ended launcher says so",
    endedText === "The launcher has closed. Please start it again",
    endedText,
  );
  await page.screenshot({ path: join(shots, "stream-ended.png") });
  const live = await page.$$eval(".app-screen-controls button", (buttons) =>
    buttons.filter((button) => !button.matches(":disabled")).map((button) => button.className),
  );
  check("every button of the ended launcher's tab is disabled", live.length === 0, live.join(", "));
  // Even a click that gets past the mask reaches nothing: no call, no dialog.
  const calls = [];
  page.on("request", (request) => {
    if (request.url().includes("/_bridge/call")) calls.push(request.url());
  });
  for (const button of [".app-window-btn-close", ".app-game-entry-btn"])
    await page.click(button, { force: true, timeout: 2000 }).catch(() => undefined);
  await sleep(500);
  check("clicks on its buttons do nothing", calls.length === 0, calls.join(", "));
  await context.close();
} catch (error) {
  check("run", false, error instanceof Error ? error.stack : String(error));
} finally {
  await browser.close();
  await quitLauncher(launcher);
}
const failed = results.filter((ok) => !ok).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
