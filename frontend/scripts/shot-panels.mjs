// Screenshots of the notices, channels, settings drawer and update log from
// preview/panels.html (served by preview-states.mjs), one set per language:
//   node scripts/shot-panels.mjs BASE_URL OUT_DIR [lang ...]
import { chromium } from "playwright-core";

const [base, out, ...langs] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
const shot = async (page, name) => page.screenshot({ path: `${out}/${name}.png` });
try {
  for (const lang of langs.length ? langs : ["en_US"]) {
    const page = await browser.newPage({ viewport: { width: 1300, height: 778 } });
    page.on("pageerror", (error) => console.log(`[pageerror] ${error.message}`));
    page.on("console", (m) => m.type() === "error" && console.log(`[console] ${m.text()}`));
    await page.goto(`${base}/preview/panels.html?lang=${lang}`, { waitUntil: "load" });
    await page.waitForTimeout(700);
    await shot(page, `${lang}-main`);
    await page.click(".app-window-btn-settings");
    await page.waitForTimeout(1500);
    await shot(page, `${lang}-drawer`);
    const language = page.locator(".app-language-switch");
    if (await language.count()) {
      await language.hover();
      await page.waitForTimeout(400);
      await shot(page, `${lang}-language-menu`);
      await page.mouse.move(5, 400);
    }
    await page.click(".app-open-update-log");
    await page.waitForTimeout(1500);
    await shot(page, `${lang}-update-log`);
    await page.close();
  }
} finally {
  await browser.close();
}
