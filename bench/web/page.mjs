// The browser build's figures, in headless Chromium on loopback (never part of ./test):
//   bytes a first visit downloads, compressed as served     goal <= 3 MB
//   navigation to the first drawn frame                     goal <= 1 s
//   a drawn frame (the game's work in one animation frame)
// and their ratios to the desktop's start-up and drawn frame when build/bench-results.json holds
// them (./test bench). Run by scripts/web/bench.sh; ROTUNDA_BENCH_RUNS sets the repetitions.
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { ROOT, openGame, startBrowser, startServices } from "../../tests/web/support.mjs";

const RUNS = Number(process.env.ROTUNDA_BENCH_RUNS || 5);
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function visit(services) {
  const browser = await startBrowser();
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Network.enable");
    let bytes = 0;
    cdp.on("Network.loadingFinished", (event) => { bytes += event.encodedDataLength; });
    await openGame(browser.context, services.url + "/");
    const firstFrameMs = await page.evaluate(() => window.rotundaFirstFrameAt);
    // Two seconds of the menu's frames.
    await page.waitForTimeout(2000);
    const frameMs = await page.evaluate(() => Module.rotundaFrameTimes.slice(10));
    // The service worker's own fetches of the build come after the first frame; they are the
    // same files again, served from the HTTP cache or the network, and count too.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
    return { bytes, firstFrameMs, frameMs: median(frameMs) };
  } finally {
    await browser.close();
  }
}

// A desktop figure of build/bench-results.json (./test bench) in ms: `part` "a" takes the
// median of its samples' first part (the game's own time beside the floor's), else its value.
function desktopFigure(name, part) {
  const file = join(ROOT, "build/bench-results.json");
  if (!existsSync(file)) return null;
  const results = JSON.parse(readFileSync(file, "utf8"));
  const found = (results.figures || []).find((f) => f.figure === name);
  if (!found || found.unit !== (part ? "ratio" : "s")) return null;
  const seconds = part ? median(found.samples.map((x) => x[part]).filter((x) => x != null)) : found.value;
  return seconds == null ? null : { name, ms: seconds * 1000 };
}

const services = await startServices();
const runs = [];
try {
  for (let i = 0; i < RUNS; i++) runs.push(await visit(services));
} finally {
  await services.stop();
}
const figures = [
  { name: "first visit, bytes as served", value: median(runs.map((r) => r.bytes)), unit: "bytes", goal: 3e6 },
  { name: "navigation to first drawn frame", value: median(runs.map((r) => r.firstFrameMs)), unit: "ms", goal: 1000 },
  { name: "drawn frame (game work)", value: median(runs.map((r) => r.frameMs)), unit: "ms" },
];
for (const f of figures) {
  const verdict = f.goal === undefined ? "" : f.value <= f.goal ? "met" : "MISSED";
  console.log(`${f.name.padEnd(36)} ${f.value.toFixed(f.unit === "bytes" ? 0 : 2).padStart(12)} ${f.unit.padEnd(5)} ` +
    `${f.goal === undefined ? "" : "goal <= " + f.goal} ${verdict}`);
}
// The browser's visits use fresh profiles: a new data folder on the desktop. The desktop's drawn
// frame is a frame of play run and drawn off-screen; the page's, a menu frame run and drawn.
const desktop = [
  [figures[1], "start to the first present, new data folder / floor", "a"],
  [figures[2], "frame of play run and drawn off-screen 720x1280", null],
];
for (const [mine, name, part] of desktop) {
  const theirs = desktopFigure(name, part);
  if (theirs) {
    console.log(`${mine.name}: ${(mine.value / theirs.ms).toFixed(2)} x the desktop's "${name}"` +
      `${part ? " (the game's part)" : ""}, ${theirs.ms.toFixed(1)} ms`);
  } else {
    console.log(`${mine.name}: no desktop figure "${name}" (./test bench writes build/bench-results.json)`);
  }
}
