// After one visit the service worker's copy starts the game with no network at all.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openGame, report, startBrowser, startServices, waitForReport } from "./support.mjs";

test("with the network cut after the first visit, the page starts and plays from its cache", async () => {
  const services = await startServices();
  const browser = await startBrowser();
  try {
    const url = services.url + "/?bot=1&seed=5&steps=8";
    const page = await openGame(browser.context, url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(async () => {
      const names = await caches.keys();
      if (!names.length) return false;
      const kept = await (await caches.open(names[0])).keys();
      return kept.some((r) => r.url.endsWith("/rotunda.wasm"));
    });

    // No server and no network: only the service worker can answer.
    await services.stop();
    await browser.context.setOffline(true);
    await page.reload();
    await page.waitForFunction(() => window.rotundaFirstFrameAt !== undefined, null, { timeout: 30000 });
    const played = await waitForReport(page, (r) => r.runsStarted >= 1 && r.doorHits >= 1);
    // The services fail as they do offline: uploads are tried and none is answered.
    assert.equal(played.eventsAnswered, 0);
    assert.ok((await report(page)).frames > 0);
  } finally {
    await browser.close();
    await services.stop().catch(() => {});
  }
});
