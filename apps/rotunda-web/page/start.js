// Runs inside the game's module, before main: passes the page address's options as arguments,
// mounts the data directory from IndexedDB, fetches the remote settings (the program cannot wait
// for the network itself), and keeps the data directory flushed to IndexedDB.
(function () {
  "use strict";
  const DATA_DIR = "/rotunda";
  const REMOTE_SETTINGS_WAIT_MS = 1500; // as long as the desktop waits at start-up
  const params = new URLSearchParams(location.search);

  // The headless options that make sense in a page: ?bot=1&seed=7&frames=600&steps=4.
  const args = [];
  const on = (name) => params.has(name) && !["0", "false", "no"].includes(params.get(name));
  if (on("bot")) args.push("--bot");
  if (on("quiet")) args.push("--quiet");
  for (const name of ["seed", "frames", "frame-time", "steps"]) {
    if (params.has(name)) args.push("--" + name, params.get(name));
  }
  // The services live on the page's own origin; an address cannot point them elsewhere.
  const services = {
    "analytics.url": "/default/QuillonAnalytics",
    "time.url": "/time.php",
    "remoteSettings.url": "/remote-settings.json",
    "privacy.url": "/privacy-policy",
  };
  for (const [key, path] of Object.entries(services)) {
    args.push("--set", key + "=" + location.origin + path);
  }
  // The test advertisements take any well-formed key: a fresh one per visit, kept nowhere.
  const key = new Uint8Array(4);
  crypto.getRandomValues(key);
  args.push("--set", "ads.appKey=" + Array.from(key, (b) => b.toString(16).padStart(2, "0")).join(""));
  Module.arguments = (Module.arguments || []).concat(args);

  if (navigator.getBattery) {
    navigator.getBattery().then((battery) => {
      const read = () => { Module.rotundaBatteryLevel = battery.level; };
      read();
      battery.addEventListener("levelchange", read);
    }, () => {});
  }

  // The data directory lives in memory and is copied to IndexedDB after every frame that wrote
  // to it (the preference store's commit among them). IndexedDB applies each copy as one
  // transaction, so a reload during a copy keeps the previous copy whole. The copy takes the
  // files whose time stamps differ from the stored ones; each written file gets a stamp later
  // than any stored before, so two writes within one millisecond are never taken for none.
  const store = {
    ready: false,       // the stored copy has been read (or could not be)
    persistent: false,  // IndexedDB answered; false: nothing will be kept
    busy: false,
    again: false,
    stamp: 0,
    flushes: 0,         // copies that reached IndexedDB
    lastError: null,
    dirty: new Set(),
    listeners: [],
    frameEnded() {
      if (this.dirty.size) this.flush();
    },
    flush() {
      if (!this.persistent) return;
      if (this.busy) {
        this.again = true;
        return;
      }
      this.busy = true;
      this.again = false;
      for (const path of this.dirty) {
        try {
          this.stamp = Math.max(Date.now(), this.stamp) + 1;
          FS.utime(path, this.stamp, this.stamp);
        } catch (e) {
          // moved or removed since: the copy follows the directory as it is now
        }
      }
      this.dirty.clear();
      FS.syncfs(false, (error) => {
        this.stamp = Math.max(this.stamp, Date.now());
        this.busy = false;
        if (error) {
          this.lastError = String(error);
          console.error("rotunda: the saved game could not be written to IndexedDB: " + error);
        } else {
          this.flushes++;
        }
        for (const listener of this.listeners) listener(!error);
        if (this.again || this.dirty.size) this.flush();
      });
    },
    mark(path) {
      if (typeof path === "string" && path.startsWith(DATA_DIR + "/")) this.dirty.add(path);
    },
  };
  Module.rotundaStore = store;

  function pathOf(target) {
    if (typeof target === "string") return target;
    if (target && target.path) return target.path;
    if (target && target.node) return FS.getPath(target.node);
    if (target && target.name !== undefined && target.parent) return FS.getPath(target);
    return null;
  }

  function watchWrites() {
    for (const name of ["write", "truncate"]) {
      const original = FS[name];
      FS[name] = function (target) {
        const result = original.apply(this, arguments);
        store.mark(pathOf(target));
        return result;
      };
    }
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      store.mark(to);
      return result;
    };
  }

  function prefetch(url) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), REMOTE_SETTINGS_WAIT_MS);
    return fetch(url, { cache: "no-store", signal: controller.signal })
      .then((reply) => reply.text().then((body) => ({ status: reply.status, body })))
      .catch((error) => ({ error: "the page could not fetch " + url + ": " + error }))
      .finally(() => clearTimeout(timer));
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(DATA_DIR);
    FS.mount(IDBFS, {}, DATA_DIR);
    watchWrites();
    addRunDependency("rotunda-store");
    try {
      FS.syncfs(true, (error) => {
        if (error) {
          console.error("rotunda: IndexedDB cannot be read (" + error + "); this visit keeps nothing");
        } else {
          store.persistent = true;
        }
        store.ready = true;
        removeRunDependency("rotunda-store");
      });
    } catch (error) {
      console.error("rotunda: IndexedDB is not available (" + error + "); this visit keeps nothing");
      store.ready = true;
      removeRunDependency("rotunda-store");
    }

    const url = location.origin + services["remoteSettings.url"];
    addRunDependency("rotunda-remote-settings");
    prefetch(url).then((reply) => {
      Module.rotundaPrefetched = { [url]: reply };
      removeRunDependency("rotunda-remote-settings");
    });
  });
})();
