// The browser build played in headless Chromium, served by rotunda-services on loopback.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { PHONE, openGame, report, startBrowser, startServices, waitForFlush, waitForReport } from "./support.mjs";

let services;
let browser;

before(async () => {
  services = await startServices();
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  await services?.stop();
});

// Distinct colours among a grid of pixels of a PNG screenshot, read back through a canvas.
async function distinctColours(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const seen = new Set();
    for (let y = 0; y < image.height; y += 16) {
      for (let x = 0; x < image.width; x += 16) {
        seen.add(context.getImageData(x, y, 1, 1).data.join(","));
      }
    }
    return seen.size;
  }, png.toString("base64"));
}

test("the page loads from rotunda-services and draws its first frame", async () => {
  const page = await openGame(browser.context, services.url + "/");
  const shot = await page.screenshot();
  assert.ok(await distinctColours(page, shot) > 20, "the first frame is not blank");
  const canvas = await page.evaluate(() => {
    const c = document.getElementById("canvas");
    return { width: c.width, height: c.height, scrollY: window.scrollY, dpr: devicePixelRatio };
  });
  // The canvas fills the phone's screen at its pixel ratio.
  assert.equal(canvas.width, 390 * canvas.dpr);
  assert.equal(canvas.height, 844 * canvas.dpr);
  assert.deepEqual(page.errors, []);
});

test("the bot plays a seeded game by touch; its records reach /events", async () => {
  const page = await openGame(browser.context, services.url + "/?bot=1&seed=7&steps=8");
  const played = await waitForReport(page, (r) => r.roomsPassed >= 2 && r.tokens > 0, { timeout: 90000 });
  assert.ok(played.runsStarted >= 1);
  assert.ok(played.doorHits >= 2);
  const sent = await waitForReport(page, (r) => r.eventsAnswered > 0, { timeout: 30000 });
  assert.ok(sent.eventsSent >= sent.eventsAnswered);
  const events = await services.events();
  assert.ok(events.length >= sent.eventsAnswered, `the services kept ${events.length} records`);
  assert.deepEqual(page.errors, []);
});

test("tokens survive a reload, and a reload during play keeps every flushed token", async () => {
  const page = await openGame(browser.context, services.url + "/?bot=1&seed=11&steps=8");
  const earned = await waitForReport(page, (r) => r.tokens >= 40, { timeout: 90000 });
  // Each completed copy to IndexedDB: the tokens the game held when that copy began.
  await page.evaluate(() => {
    window.flushedTokens = [];
    const store = Module.rotundaStore;
    const flush = store.flush.bind(store);
    store.flush = () => {
      const starting = !store.busy;
      const tokens = window.rotundaReport().tokens;
      flush();
      if (starting) store.listeners.push(function done(ok) {
        store.listeners.splice(store.listeners.indexOf(done), 1);
        if (ok) window.flushedTokens.push(tokens);
      });
    };
  });
  // A moment of play, then a reload in the middle of whatever the store is doing.
  await new Promise((done) => setTimeout(done, 1500 + Math.random() * 1500));
  const flushed = await page.evaluate(() => window.flushedTokens.slice());
  const before = await report(page);
  await page.reload();
  await page.waitForFunction(() => window.rotundaFirstFrameAt !== undefined);
  const restored = (await report(page)).tokens;
  assert.ok(before.tokens >= earned.tokens);
  if (flushed.length) assert.ok(restored >= flushed.at(-1), `restored ${restored}, flushed ${flushed}`);
  // Never more than the game had: at most a room or two earned between the look and the reload.
  assert.ok(restored <= before.tokens + 100, `restored ${restored} of ${before.tokens}`);

  // A quiet reload after the copy has finished keeps exactly what the game had.
  await page.goto(services.url + "/?seed=11");
  await page.waitForFunction(() => window.rotundaFirstFrameAt !== undefined);
  const kept = await report(page);
  await waitForFlush(page);
  await page.reload();
  await page.waitForFunction(() => window.rotundaFirstFrameAt !== undefined);
  assert.equal((await report(page)).tokens, kept.tokens);
});

// Canvas pixels (720 x 1280, origin bottom-left) to the page's CSS pixels in the phone's
// viewport: the canvas is letterboxed to fit.
function onPage(x, y) {
  const { width, height } = PHONE.viewport;
  const scale = Math.min(width / 720, height / 1280);
  return [(width - 720 * scale) / 2 + x * scale, (height - 1280 * scale) / 2 + (1280 - y) * scale];
}

test("touch taps accept the policy, close the help, start a run and launch the character", async () => {
  const fresh = await startBrowser();
  try {
    const page = await openGame(fresh.context, services.url + "/?seed=3");
    assert.equal((await report(page)).policyAccepted, false);
    await page.touchscreen.tap(...onPage(360, 370)); // the welcome panel's ACCEPT
    await waitForReport(page, (r) => r.policyAccepted, { timeout: 10000 });
    await page.waitForTimeout(800);
    await page.touchscreen.tap(...onPage(360, 380)); // the help panel's GOT IT
    await page.waitForTimeout(800);
    await page.touchscreen.tap(...onPage(360, 330)); // PLAY
    await waitForReport(page, (r) => r.runsStarted === 1, { timeout: 10000 });
    await page.waitForTimeout(1500);
    const before = await report(page);
    assert.equal(before.doorHits + before.wallHits, 0, "nothing moves the character but a tap");
    await page.touchscreen.tap(...onPage(360, 640)); // a tap in the room
    await waitForReport(page, (r) => r.doorHits + r.wallHits >= 1, { timeout: 10000 });
    assert.deepEqual(page.errors, []);
  } finally {
    await fresh.close();
  }
});
