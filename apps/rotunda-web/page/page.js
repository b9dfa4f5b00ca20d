// The page around the game: the module's settings, the first-frame and report hooks for scripts,
// unlocking audio at the first touch or click, and the service worker for offline play.
"use strict";

var Module = {
  canvas: document.getElementById("canvas"),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRotundaFirstFrame() {
    window.rotundaFirstFrameAt = performance.now();
    document.getElementById("loading").remove();
    window.dispatchEvent(new Event("rotunda-first-frame"));
  },
  onRotundaStopped() {
    window.rotundaStopped = true;
  },
};

// The run's figures, the same JSON as the desktop's --report.
window.rotundaReport = () => JSON.parse(Module.ccall("rotunda_report", "string", [], []));

// Browsers start audio suspended until the page is touched; SDL's Web Audio context resumes then.
function unlockAudio() {
  const context = Module.SDL2 && Module.SDL2.audioContext;
  if (!context) return; // the game has not opened its audio yet
  if (context.state !== "running") context.resume();
  if (context.state === "running") {
    for (const type of ["pointerdown", "touchend", "keydown"]) {
      window.removeEventListener(type, unlockAudio, true);
    }
  }
}
for (const type of ["pointerdown", "touchend", "keydown"]) {
  window.addEventListener(type, unlockAudio, true);
}

// Page scrolling and zooming gestures never reach the browser while the game is shown.
for (const type of ["touchmove", "gesturestart", "dblclick"]) {
  document.addEventListener(type, (event) => event.preventDefault(), { passive: false });
}

if ("serviceWorker" in navigator && location.protocol !== "file:") {
  navigator.serviceWorker.register("sw.js").catch((error) => {
    console.warn("rotunda: no offline copy (" + error + ")");
  });
}
