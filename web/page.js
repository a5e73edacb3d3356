// The page around a program: keeps the canvas over the viewport in device pixels, queues keys
// (as Windows virtual-key codes) and the pointer (mouse, pen or finger) for the program, asks for
// full screen on the first key or tap, says that the program is loading until its first screen,
// and what happened when it could not start or has ended. The key palette of a touch screen is
// web/palette.js's.
(function () {
  "use strict";
  const program = document.title; // the page's title is the program's name
  // The program's WebAssembly is fetched once and compiled from here on, while the rest of the
  // page is read; the program's script only instantiates it (Module.instantiateWasm below).
  // Compiled as it streams in when the server calls it application/wasm, else from its bytes.
  const wasmUrl = document.getElementById("program-wasm").href;
  function fetchAndCompile() {
    return fetch(wasmUrl, { credentials: "same-origin" }).then(function (response) {
      if (!response.ok) {
        throw new Error("the server answered " + response.status +
          (response.statusText ? " " + response.statusText : "") + " for " +
          wasmUrl.replace(/^.*\//, ""));
      }
      const type = (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
      if (type === "application/wasm" && WebAssembly.compileStreaming) {
        return WebAssembly.compileStreaming(response);
      }
      return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
    }, function (e) {
      throw new Error("the connection to the server failed (" + (e && e.message ? e.message : e) + ")");
    });
  }
  const compiled = typeof WebAssembly === "object" ? fetchAndCompile()
    : Promise.reject(new Error("this browser cannot run WebAssembly"));

  const canvas = document.getElementById("screen");
  const notice = document.getElementById("notice");
  const loading = document.getElementById("loading");
  document.getElementById("notice-retry").addEventListener("click", function () {
    location.reload();
  });
  const page = {
    canvas: canvas,
    context: canvas.getContext("2d", { alpha: false }),
    events: [],
    onEvent: null,
    width: 0,
    ratio: 0, // device pixels per CSS pixel, in thousandths
    height: 0,
    sized: 0, // times the canvas was sized, each of which cleared it
    state: "running",
    frames: 0, // frames the program has presented
    intervals: [],
    push: function (e) {
      page.events.push(e);
      if (page.onEvent) page.onEvent();
    },
    // The display's rate from the first animation frames; 60 until they have come.
    refreshHz: function () {
      const v = page.intervals.slice().sort(function (a, b) { return a - b; });
      if (v.length < 3) return 60;
      const median = v[Math.floor(v.length / 2)];
      return median > 0 ? 1000 / median : 60;
    },
    frameOpen: false,
    frameClaimed: false,
    woken: 0, // animation frames the program was resumed in
    // Resumes the program; `inFrame` when called from an animation frame, which stays open for
    // drawing until the program waits again.
    wake: function (resume, inFrame) {
      if (inFrame) page.woken += 1;
      page.frameOpen = inFrame;
      page.frameClaimed = false;
      resume();
      page.frameOpen = false;
    },
    // True the first time it is asked while an animation frame is open.
    claimFrame: function () {
      if (!page.frameOpen || page.frameClaimed) return false;
      page.frameClaimed = true;
      return true;
    },
    firstFrameMs: null, // since the page's navigation began
    presented: function () {
      page.frameOpen = false;
      if (page.frames === 0) {
        page.firstFrameMs = performance.now();
        loading.style.display = "none";
      }
      page.frames += 1;
    },
    // The canvas as the program knows it: what a display change is told against.
    known: { width: 0, height: 0, ratio: 0, angle: 0 },
    angle: 0, // the screen's rotation in degrees, where the browser reports it
    takeSize: function () {
      page.known = { width: page.width, height: page.height, ratio: page.ratio, angle: page.angle };
      return [page.width, page.height];
    },
    // A size or display change is queued once until the program takes it, and carries the
    // canvas as it is then: however many changes came in between, the program learns the last,
    // and a display that has come back to what the program knows is no change.
    queued: { 2: false, 3: false },
    nextEvent: function () {
      for (;;) {
        const e = page.events.shift();
        if (!e) return null;
        if (e.kind === 2 || e.kind === 3) {
          page.queued[e.kind] = false;
          const k = page.known;
          if (e.kind === 3 && page.width === k.width && page.height === k.height &&
              page.ratio === k.ratio && page.angle === k.angle) continue;
          k.width = page.width;
          k.height = page.height;
          if (e.kind === 3) {
            k.ratio = page.ratio;
            k.angle = page.angle;
          }
          return [e.kind, page.ratio, 0, 0, page.angle, 0, page.width, page.height];
        }
        return [e.kind, e.key | 0, e.shift ? 1 : 0, e.ctrl ? 1 : 0, e.x | 0, e.y | 0, 0, 0];
      }
    },
    // Queues a resize (kind 2) or a display change (kind 3), unless one is queued already.
    changed: function (kind) {
      if (page.queued[kind]) return;
      page.queued[kind] = true;
      page.push({ kind: kind });
    },
    onSized: null,
    // Resumes the program once the canvas has its first size: straight from the browser's report
    // of it, not at the animation frame after that.
    waitSize: function (resume) {
      if (page.width > 0) {
        setTimeout(resume, 0);
        return;
      }
      page.onSized = function () {
        page.onSized = null;
        page.wake(resume, false);
      };
    },
    waitFrame: function (resume) {
      requestAnimationFrame(function () { page.wake(resume, true); });
    },
    // True while the program waits for an event with nothing else due (no timer, no animation):
    // what it shows then stays until an event comes.
    asleep: false,
    waitEvent: function (resume, ms, byFrame) {
      let timer = null;
      let frame = null;
      const done = function (inFrame) {
        page.onEvent = null;
        page.asleep = false;
        if (timer !== null) clearTimeout(timer);
        if (frame !== null) cancelAnimationFrame(frame);
        page.wake(resume, inFrame);
      };
      if (page.events.length > 0) {
        setTimeout(function () { done(false); }, 0);
        return;
      }
      page.onEvent = function () { done(false); };
      page.asleep = !byFrame && ms < 0;
      if (byFrame) frame = requestAnimationFrame(function () { done(true); });
      else if (ms >= 0) timer = setTimeout(function () { done(false); }, ms);
    },
    fill: function (x, y, w, h, rgb) {
      page.context.fillStyle = "#" + (0x1000000 + rgb).toString(16).slice(1);
      page.context.fillRect(x, y, w, h);
    },
    put: function (rgba, x, y, w, h) {
      page.context.putImageData(new ImageData(new Uint8ClampedArray(rgba), w, h), x, y);
    },
    setCursor: function (crosshair) {
      canvas.style.cursor = crosshair ? "crosshair" : "default";
    },
    // The program's window title, after the program's name, so that tabs can be told apart.
    setTitle: function (caption) {
      document.title = caption ? program + " \u2013 " + caption : program;
    },
    // The program has ended (`error` empty), stopped on an error, or never started
    // (`neverStarted`); the page says which, and how to start it again.
    ended: function (error, neverStarted) {
      page.state = neverStarted ? "failed" : "ended";
      if (page.palette) page.palette.close();
      letSleep();
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
      if (document.fullscreenElement && document.exitFullscreen) {
        document.exitFullscreen().catch(function () {});
      }
      canvas.style.display = "none";
      loading.style.display = "none";
      let text;
      const retry = document.getElementById("notice-retry");
      retry.style.display = "";
      if (typeof WebAssembly !== "object") {
        // Loading again cannot help, and nothing is wrong with the connection.
        text = program + " needs WebAssembly, which this browser does not have or has turned " +
          "off. Open this page in a browser that runs WebAssembly (Chrome, Edge or Firefox of " +
          "2020 or later, Safari 15 or later).";
        retry.style.display = "none";
      } else if (neverStarted) {
        text = program + " could not be loaded: " + error + ". Load the page again to try once " +
          "more. If it fails again, check this device's connection, or tell whoever runs this " +
          "site.";
      } else if (error) {
        text = program + " stopped because of an error: " + error + ". Load the page again " +
          "to start it again.";
      } else {
        text = program + " has ended. Load the page again to start it again.";
      }
      document.getElementById("notice-text").textContent = text;
      notice.style.display = "block";
    },
  };

  // Canvas pixels are device pixels: the size comes from the device-pixel content box where the
  // browser reports it, so no rounded ratio can put one frame pixel on two screen pixels.
  // A change of the display is told as such, with the ratio in thousandths: a new device-pixel
  // ratio (the window moved to another screen, or the page zoomed), a turned screen, and, while
  // the page is full screen, a new size, which is then the display's. Outside full screen a new
  // size is the window's, a resize; so is the size that entering or leaving full screen gives.
  let turning = false; // full screen is being entered or left: its new size is no display change
  function resized(width, height) {
    const ratio = Math.round(devicePixelRatio * 1000);
    const angle = screenAngle();
    if (width <= 0 || height <= 0) return;
    if (width === page.width && height === page.height && ratio === page.ratio &&
        angle === page.angle) return;
    const sizeChanged = width !== page.width || height !== page.height;
    if (sizeChanged) {
      canvas.width = width;
      canvas.height = height;
      page.sized += 1;
    }
    const first = page.width === 0;
    const display = ratio !== page.ratio || angle !== page.angle ||
      (!!document.fullscreenElement && !turning);
    page.width = width;
    page.height = height;
    page.ratio = ratio;
    page.angle = angle;
    if (first) {
      if (page.onSized) page.onSized();
    } else {
      page.changed(display ? 3 : 2);
    }
  }
  function screenAngle() {
    const o = screen.orientation;
    return o && typeof o.angle === "number" ? o.angle : 0;
  }
  document.addEventListener("fullscreenchange", function () {
    // The browser reports the new size in the frame that shows full screen or leaves it, or at
    // once; the size the frame after that has is the display's again.
    turning = true;
    if (page.width > 0) measure();
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { turning = false; });
    });
  });
  if (screen.orientation) {
    screen.orientation.addEventListener("change", function () {
      if (page.width > 0) measure();
    });
  }
  // The canvas' box in device pixels from the layout, rounded as the browser rounds it.
  function measure() {
    const r = canvas.getBoundingClientRect();
    resized(Math.round(r.width * devicePixelRatio), Math.round(r.height * devicePixelRatio));
  }
  // A change of the ratio alone leaves the CSS box as it was, which the observer below may not
  // report: the ratio is watched for itself.
  (function watchRatio() {
    const query = matchMedia("(resolution: " + devicePixelRatio + "dppx)");
    query.addEventListener("change", function () {
      if (page.width > 0) measure();
      watchRatio();
    }, { once: true });
  })();
  // Chromium's device emulation changes the ratio without telling either: it is also looked at
  // twice a second, which costs nothing, and so is the screen's rotation.
  setInterval(function () {
    if (page.width > 0 && (Math.round(devicePixelRatio * 1000) !== page.ratio ||
                           screenAngle() !== page.angle)) measure();
  }, 500);
  const observer = new ResizeObserver(function (entries) {
    const e = entries[entries.length - 1];
    const css = e.contentBoxSize[0];
    const w = Math.round(css.inlineSize * devicePixelRatio);
    const h = Math.round(css.blockSize * devicePixelRatio);
    const exact = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
    // The device-pixel box is exact where the browser has it; one that disagrees with the ratio
    // by more than rounding (Chromium's device emulation leaves it at CSS pixels) is not used.
    if (exact && Math.abs(exact.inlineSize - w) <= 1 && Math.abs(exact.blockSize - h) <= 1) {
      resized(exact.inlineSize, exact.blockSize);
    } else {
      resized(w, h);
    }
  });
  try {
    observer.observe(canvas, { box: "device-pixel-content-box" });
  } catch (e) {
    observer.observe(canvas);
  }
  // Where the layout puts the canvas' edges on whole device pixels, its box in device pixels is
  // already known: the canvas takes it now, so the program does not wait for the browser's first
  // report, which then only confirms it. Otherwise rounding is the browser's, and the report it.
  (function () {
    const r = canvas.getBoundingClientRect();
    const edges = [r.left, r.top, r.right, r.bottom].map(function (v) { return v * devicePixelRatio; });
    if (edges.every(Number.isInteger)) resized(edges[2] - edges[0], edges[3] - edges[1]);
  })();

  let last = null;
  requestAnimationFrame(function measure(t) {
    if (last !== null) page.intervals.push(t - last);
    last = t;
    if (page.intervals.length < 15) requestAnimationFrame(measure);
  });

  function askFullScreen() {
    if (document.fullscreenElement || !document.documentElement.requestFullscreen) return;
    document.documentElement.requestFullscreen({ navigationUI: "hide" }).then(function () {
      // Esc would otherwise leave full screen instead of reaching the program.
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock().catch(function () {});
    }).catch(function () {});
  }

  // The screen kept on while the program runs, through a screen wake lock: asked for at the
  // first key or tap, as some browsers grant it only to a user's gesture, and again whenever the
  // page is shown after being hidden, as the browser lets it go then. Where the browser refuses
  // or has none, a short notice says that the screen may dim, for a few seconds over the
  // picture's corner, never in the canvas; the console has it too.
  const awake = {
    wanted: false, // a gesture has come: the lock is to be held whenever the page shows
    asking: false,
    refused: false, // since the page last showed: later keys do not ask again, or tell it again
    noticeTimer: null,
  };
  page.wakeLock = null; // the browser's WakeLockSentinel while one is held
  // At a key or tap: the first asks; a later one only where a lock held was let go while the
  // page stayed visible (a power saver may do that).
  function gestured() {
    if (!awake.wanted || !awake.refused) keepAwake();
  }
  function keepAwake() {
    if (page.state !== "running") return;
    awake.wanted = true;
    if ((page.wakeLock && !page.wakeLock.released) || awake.asking) return;
    if (document.visibilityState !== "visible") return;
    if (!navigator.wakeLock || !navigator.wakeLock.request) {
      // Browsers offer the lock only to pages from https or from this device itself.
      if (window.isSecureContext === false) {
        refusedAwake("This page cannot keep the screen on",
                     "it is served neither over https nor from this device");
      } else {
        refusedAwake("This browser cannot keep the screen on", "it has no Screen Wake Lock");
      }
      return;
    }
    awake.asking = true;
    navigator.wakeLock.request("screen").then(function (lock) {
      awake.asking = false;
      if (page.state !== "running") {
        lock.release().catch(function () {});
        return;
      }
      page.wakeLock = lock;
      hideAwakeNotice();
    }, function (e) {
      awake.asking = false;
      // Hidden again before the browser answered: asked again when it shows.
      if (document.visibilityState !== "visible") return;
      refusedAwake("The browser would not keep the screen on", e && e.message ? e.message : String(e));
    });
  }
  function refusedAwake(text, why) {
    awake.refused = true;
    console.warn(program + ": " + text.charAt(0).toLowerCase() + text.slice(1) + " (" + why +
                 "); the screen may dim or lock during the test");
    const n = document.getElementById("awake-notice");
    n.textContent = text + ": it may dim or lock during the test.";
    n.style.display = "block";
    if (awake.noticeTimer !== null) clearTimeout(awake.noticeTimer);
    awake.noticeTimer = setTimeout(hideAwakeNotice, 8000);
  }
  function hideAwakeNotice() {
    if (awake.noticeTimer !== null) clearTimeout(awake.noticeTimer);
    awake.noticeTimer = null;
    document.getElementById("awake-notice").style.display = "none";
  }
  document.addEventListener("visibilitychange", function () {
    if (!awake.wanted || document.visibilityState !== "visible") return;
    awake.refused = false;
    keepAwake();
  });
  // The system's own settings back once the program has ended.
  function letSleep() {
    hideAwakeNotice();
    if (page.wakeLock) page.wakeLock.release().catch(function () {});
    page.wakeLock = null;
  }

  window.addEventListener("keydown", function (e) {
    if (page.state !== "running") return;
    e.preventDefault(); // F1 help, F5 reload, arrows scrolling, ...
    askFullScreen();
    gestured();
    if (e.keyCode > 0) page.push({ kind: 0, key: e.keyCode, shift: e.shiftKey, ctrl: e.ctrlKey });
  }, true);
  // A press starts no full screen: a touch's pointerdown carries no user activation, and the
  // browser refuses it. The end of a tap or click does, whatever the device.
  for (const type of ["pointerup", "click", "touchend"]) {
    canvas.addEventListener(type, function () {
      if (page.state !== "running") return;
      askFullScreen();
      gestured();
    });
  }
  // The pointer goes to the device pixel under its hotspot: the floor of its position in canvas
  // pixels. Browsers keep positions in CSS pixels as 32-bit floats, so a pointer on a device
  // pixel's edge can come back a few millionths short of it (899 / 1.5 * 1.5 is 898.99997): the
  // position is taken to the nearest 1/256 of a pixel first, far finer than any pointer moves.
  function devicePixel(css, extent, pixels) {
    return Math.floor(Math.round(css * pixels / extent * 256) / 256);
  }
  canvas.addEventListener("pointermove", function (e) {
    const r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    page.push({
      kind: 1,
      x: devicePixel(e.clientX - r.left, r.width, canvas.width),
      y: devicePixel(e.clientY - r.top, r.height, canvas.height),
    });
  });
  canvas.addEventListener("contextmenu", function (e) { e.preventDefault(); });

  // A button of the palette is a gesture as a key or a tap is.
  page.palette = ostivKeyPalette(page, { gestured: function () {
    if (page.state !== "running") return;
    askFullScreen();
    gestured();
  } });
  // The program names the keys it acts on, in the order the palette shows them.
  page.paletteKey = page.palette.add;

  let started = false; // the WebAssembly was instantiated
  window.Module = {
    page: page,
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    onAbort: function (what) { page.ended(String(what), page.frames === 0 && !started); },
    instantiateWasm: function (imports, receive) {
      compiled.then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) {
          return { instance: instance, module: module };
        });
      }).then(function (r) {
        started = true;
        receive(r.instance, r.module);
      }, function (e) {
        page.ended(e && e.message ? e.message : String(e), true);
      });
      return {}; // the exports come through receive
    },
  };
})();
