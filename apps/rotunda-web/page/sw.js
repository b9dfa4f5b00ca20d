// The service worker: keeps this build's files so that after one visit the game starts with no
// network at all. The services (time, remote settings, analytics) always go to the network, and
// fail offline as they do on a phone without signal. The build writes the version and the list.
"use strict";
const VERSION = "@ROTUNDA_BUILD_VERSION@";
const FILES = [@ROTUNDA_BUILD_FILES@];
const CACHE = "rotunda-" + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith("rotunda-") && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path === "") path = "index.html";
  if (path === null || !FILES.includes(path)) return;
  // The page's options are in its address; the page itself is the same for all of them.
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(path).then((kept) => kept || fetch(request))));
});
