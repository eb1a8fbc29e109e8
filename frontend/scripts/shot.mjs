// Screenshot of a page in Debian's Chromium: node scripts/shot.mjs URL OUT.png [W H]
import { chromium } from "playwright-core";

const [url, out, width = "1300", height = "778"] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
try {
  const page = await browser.newPage({
    viewport: { width: Number(width), height: Number(height) },
  });
  page.on("console", (message) => console.log(`[${message.type()}] ${message.text()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) console.log(`[${response.status()}] ${response.url()}`);
  });
  page.on("pageerror", (error) => console.log(`[pageerror] ${error.message}`));
  await page.goto(url, { waitUntil: "load" });
  await page.waitForTimeout(800);
  await page.screenshot({ path: out });
} finally {
  await browser.close();
}
