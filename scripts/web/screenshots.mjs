// Screenshots of the menu and of play in a phone-sized touch viewport, for a person to look at:
//   node scripts/web/screenshots.mjs DIR   (after ./run web --build)
import { startServices, startBrowser, openGame, report, PHONE } from "../../tests/web/support.mjs";
const dir = process.argv[2] || ".";
function onPage(x, y) { const { width, height } = PHONE.viewport; const s = Math.min(width / 720, height / 1280); return [(width - 720 * s) / 2 + x * s, (height - 1280 * s) / 2 + (1280 - y) * s]; }
const services = await startServices(); const b = await startBrowser();
const page = await openGame(b.context, services.url + "/?seed=3");
await page.touchscreen.tap(...onPage(360, 370));
await page.waitForTimeout(1500);
await page.screenshot({ path: dir + "/help.png" });
await page.touchscreen.tap(...onPage(360, 380));
await page.waitForTimeout(1500);
await page.screenshot({ path: dir + "/menu.png" });
await page.touchscreen.tap(...onPage(360, 330));
await page.waitForTimeout(1500);
await page.touchscreen.tap(...onPage(360, 640));
await page.waitForTimeout(300);
await page.screenshot({ path: dir + "/play.png" });
console.log(JSON.stringify(await report(page)).slice(0, 200));
await b.close(); await services.stop();
