// What the browser tests share: rotunda-services serving the build on loopback, headless Chromium
// from Debian through playwright-core, and a look at the game through the page's hooks.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

export const ROOT = resolve(import.meta.dirname, "../..");
export const DIST = process.env.ROTUNDA_WEB_DIST || join(ROOT, "build-web/dist");
const SERVICES = process.env.ROTUNDA_SERVICES || join(ROOT, "build/bin/rotunda-services");

// A phone held upright: a small touch screen at a high pixel ratio.
export const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
};

function chromiumPath() {
  if (process.env.ROTUNDA_CHROMIUM) return process.env.ROTUNDA_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error("no chromium on PATH (install Debian's chromium, or set ROTUNDA_CHROMIUM)");
}

// rotunda-services on a free loopback port, serving the build at /; stop() ends it.
export async function startServices() {
  const folder = mkdtempSync(join(tmpdir(), "rotunda-web-test-"));
  const ready = join(folder, "ready.json");
  const child = spawn(SERVICES, ["--port", "0", "--db", join(folder, "services.sqlite"),
    "--remote-settings", join(ROOT, "data/remote-settings.json"), "--web-root", DIST,
    "--ready-file", ready], { stdio: ["ignore", "ignore", "inherit"] });
  const exited = new Promise((done) => child.once("exit", done));
  for (let i = 0; i < 200 && !existsSync(ready); i++) {
    await new Promise((done) => setTimeout(done, 50));
  }
  if (!existsSync(ready)) {
    child.kill("SIGTERM");
    throw new Error("rotunda-services wrote no ready file in 10 s");
  }
  const url = JSON.parse(readFileSync(ready, "utf8")).http;
  return {
    url,
    async events() {
      const reply = await fetch(url + "/events");
      return reply.json();
    },
    async stop() {
      child.kill("SIGTERM");
      await exited;
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// Headless Chromium with a profile of its own; the machine has no network beyond loopback.
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "rotunda-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--autoplay-policy=no-user-gesture-required"];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, args, ...PHONE,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page and waits for its first drawn frame; console errors are collected.
export async function openGame(context, url, { timeout = 30000 } = {}) {
  const page = context.pages()[0] || await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => window.rotundaFirstFrameAt !== undefined, null, { timeout });
  return page;
}

export function report(page) {
  return page.evaluate(() => window.rotundaReport());
}

// Waits until the report satisfies `test`; returns the last report.
export async function waitForReport(page, test, { timeout = 60000, every = 250 } = {}) {
  const until = Date.now() + timeout;
  let last;
  while (Date.now() < until) {
    last = await report(page);
    if (test(last)) return last;
    await new Promise((done) => setTimeout(done, every));
  }
  throw new Error("the report never got there; last: " + JSON.stringify(last));
}

// Waits until the store's copy in IndexedDB holds everything written so far.
export function waitForFlush(page, { timeout = 10000 } = {}) {
  return page.waitForFunction(() => {
    const store = Module.rotundaStore;
    return store.persistent && !store.busy && store.dirty.size === 0;
  }, null, { timeout });
}
