// Browser tests of the web build: each case serves the site on 127.0.0.1, opens a page in
// headless Chromium over the DevTools protocol and checks what the canvas shows, against
// --snapshot of the Linux build where the pixels must be the same.
// Usage: node browser_test.js CASE   (environment: OSTIV_WEB_SITE, OSTIV23_BINARY, OSTIV_BINARY,
// CHROMIUM)
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { Browser } = require("./cdp");
const { serve } = require("./server");

const site = path.resolve(process.env.OSTIV_WEB_SITE || "build/web");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const natives = { ostiv23: process.env.OSTIV23_BINARY, ostiv: process.env.OSTIV_BINARY };

const K = {
  Left: { vk: 37, code: "ArrowLeft", key: "ArrowLeft" },
  Up: { vk: 38, code: "ArrowUp", key: "ArrowUp" },
  Right: { vk: 39, code: "ArrowRight", key: "ArrowRight" },
  Down: { vk: 40, code: "ArrowDown", key: "ArrowDown" },
  Z: { vk: 90, code: "KeyZ", key: "z" },
  // A German keyboard has Z where others have Y; the browser's keyCode follows the layout.
  GermanZ: { vk: 90, code: "KeyY", key: "z" },
  A: { vk: 65, code: "KeyA", key: "a" },
  K: { vk: 75, code: "KeyK", key: "k" },
  L: { vk: 76, code: "KeyL", key: "l" },
  P: { vk: 80, code: "KeyP", key: "p" },
  F1: { vk: 112, code: "F1", key: "F1" },
  W: { vk: 87, code: "KeyW", key: "w" },
  Esc: { vk: 27, code: "Escape", key: "Escape" },
};
const nativeName = (k) => (k === "GermanZ" ? "Z" : k === "Esc" ? "Escape" : k);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class Failure extends Error {}
function check(ok, message) {
  if (!ok) throw new Failure(message);
}

// One browser, one server and one page of a program at a size, for one case, once the page has
// loaded and shown its first screen.
async function open(program, width, height, scale = 1, types = {}) {
  const s = await start(program, width, height, { scale, types });
  await waitFor(s.page, "Module.page.frames >= 1", 20000, "the first screen");
  s.loadMs = Date.now() - s.t0;
  return s;
}

// The same up to the page's navigation, without waiting for anything: `broken` makes the server
// fail as in server.js, `touch` emulates a touch screen, `before(page, server, browser)` runs
// before the page is navigated to, and `wait` says whether to wait for the page's load event.
async function start(program, width, height,
                     { scale = 1, types = {}, broken = {}, touch = false, before = null, wait = true } = {}) {
  const refs = fs.mkdtempSync(path.join(os.tmpdir(), "ostiv-refs-"));
  const server = await serve(site, refs, types, broken);
  const browser = await Browser.launch(chromium);
  const page = await browser.newPage(width, height, scale);
  if (touch) await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  if (before) await before(page, server, browser);
  const t0 = Date.now();
  const url = server.url + "/" + program + ".html";
  if (wait) await page.goto(url);
  else await page.send("Page.navigate", { url });
  return { program, width, height, refs, server, browser, page, t0 };
}

async function close(s) {
  await s.browser.close();
  await s.server.close();
  fs.rmSync(s.refs, { recursive: true, force: true });
}

// The change line's words for a screen turned by `angle` (the browser's, how far the device was
// turned counterclockwise): the picture is turned as far the other way on the panel.
function rotatedWords(angle) {
  return { 90: ", rotated 90 degrees clockwise", 180: ", rotated 180 degrees",
           270: ", rotated 90 degrees counterclockwise" }[angle] || "";
}

// The texts a person sees on the page: each element with text of its own that is rendered and
// not hidden, in document order.
async function visibleTexts(page) {
  return page.eval(`Array.from(document.body.querySelectorAll("p, button")).filter((e) => {
      const r = e.getBoundingClientRect();
      return e.checkVisibility() && r.width > 0 && r.height > 0 && e.textContent.trim() !== "";
    }).map((e) => e.textContent.replace(/\\s+/g, " ").trim())`);
}

// A page that is loading again (after a retry) has no context to evaluate in for a moment: an
// error in the page counts as not yet, and the last one is told if the wait runs out.
async function waitFor(page, expression, ms, what) {
  const end = Date.now() + ms;
  let error = "";
  while (Date.now() < end) {
    try {
      if (await page.eval(expression)) return;
    } catch (e) {
      error = "; last error: " + e.message;
    }
    await sleep(20);
  }
  throw new Failure("waited " + ms + " ms for " + what + error + "; console: " + page.console.join(" | "));
}

// Until the program has presented nothing new for a while.
async function idle(page, quietMs = 500) {
  let frames = await page.eval("Module.page.frames");
  let since = Date.now();
  const end = Date.now() + 30000;
  while (Date.now() < end) {
    await sleep(50);
    const now = await page.eval("Module.page.frames");
    if (now !== frames) {
      frames = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return;
    }
  }
  throw new Failure("the program never settled");
}

async function press(s, keys, settle = true) {
  for (const k of keys) {
    await s.page.key(K[k]);
    if (settle) await idle(s.page);
  }
}

// The pixels of a screenshot (base64 PNG) whose red is over 100, as light text on black has;
// counted in `page`, which must run scripts.
function litPixels(page, png) {
  return page.eval(`(async () => {
    const b = await createImageBitmap(await (await fetch("data:image/png;base64,${png}")).blob());
    const c = new OffscreenCanvas(b.width, b.height).getContext("2d");
    c.drawImage(b, 0, 0);
    const d = c.getImageData(0, 0, b.width, b.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 100) n++;
    return n;
  })()`);
}

// A finger's tap at (x, y) in CSS pixels.
async function tap(page, x, y) {
  await page.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
  await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

// Fingers put down together at `points` ([x, y] in CSS pixels) and lifted together.
async function fingers(page, points) {
  await page.send("Input.dispatchTouchEvent",
                  { type: "touchStart", touchPoints: points.map(([x, y], i) => ({ x, y, id: i + 1 })) });
  await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

// Until the program has taken every queued event and waits with nothing due: what it shows
// stays until the next event.
function settled(page, what) {
  return waitFor(page, "Module.page.events.length === 0 && Module.page.asleep", 60000, what + " to be handled");
}

// The centre of the palette's button for key `name`, in CSS pixels.
function buttonAt(page, name) {
  return page.eval(`(() => {
    const r = document.querySelector('#palette .key[data-key="${name}"]').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`);
}

// Where a failing comparison keeps its images (ctest gives each case its own folder).
const outputDir = process.env.OSTIV_WEB_OUTPUT || path.join(os.tmpdir(), "ostiv-web-output");

// The image assertion of the other screen tests (tests/support/image_assertion.h), in the page:
// the canvas against the image at `url`, decoded in the page as it is, pixel for pixel. When
// they differ it fails with the same words (both sizes, or how many pixels differ and the first
// with both colours) and keeps <name>-actual.png, <name>-expected.png and <name>-difference.png
// (every differing pixel, and every pixel only one image has, magenta over a quarter-bright copy
// of the expected image) in the output folder; when they are the same it removes what an
// earlier failure left. `canvas` says which of the two the canvas is: "actual" or "expected".
async function sameImage(page, url, name, canvas = "actual") {
  const r = await page.eval(`(async () => {
    const blob = await (await fetch(${JSON.stringify(url)})).blob();
    const bmp = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const off = new OffscreenCanvas(bmp.width, bmp.height).getContext("2d");
    off.drawImage(bmp, 0, 0);
    const cv = Module.page.canvas;
    const image = { w: bmp.width, h: bmp.height, d: off.getImageData(0, 0, bmp.width, bmp.height).data };
    const shown = { w: cv.width, h: cv.height, d: Module.page.context.getImageData(0, 0, cv.width, cv.height).data };
    const [a, e] = ${JSON.stringify(canvas)} === "actual" ? [shown, image] : [image, shown];
    const rgb = (d, i) => "RGB(" + d[i] + ", " + d[i + 1] + ", " + d[i + 2] + ")";
    let words = "";
    if (a.w !== e.w || a.h !== e.h) {
      words = "size " + a.w + "x" + a.h + ", expected " + e.w + "x" + e.h;
    } else {
      let n = 0, first = "";
      for (let i = 0; i < a.d.length; i += 4) {
        if (a.d[i] === e.d[i] && a.d[i + 1] === e.d[i + 1] && a.d[i + 2] === e.d[i + 2]) continue;
        if (n++ === 0) first = "(" + (i / 4 % a.w) + ", " + Math.floor(i / 4 / a.w) + "): " + rgb(a.d, i) + ", expected " + rgb(e.d, i);
      }
      if (n > 0) words = n + (n === 1 ? " pixel differs" : " pixels differ") + "; first difference at " + first;
    }
    if (!words) return { words };
    const w = Math.max(a.w, e.w), h = Math.max(a.h, e.h);
    const diff = new Uint8ClampedArray(w * h * 4);
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const o = (y * w + x) * 4, ia = (y * a.w + x) * 4, ie = (y * e.w + x) * 4;
        const both = x < a.w && y < a.h && x < e.w && y < e.h;
        const equal = both && a.d[ia] === e.d[ie] && a.d[ia + 1] === e.d[ie + 1] && a.d[ia + 2] === e.d[ie + 2];
        diff.set(equal ? [e.d[ie] >> 2, e.d[ie + 1] >> 2, e.d[ie + 2] >> 2, 255] : [255, 0, 255, 255], o);
      }
    }
    const png = async (img) => {
      const c = new OffscreenCanvas(img.w, img.h);
      c.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(img.d), img.w, img.h), 0, 0);
      const b = await c.convertToBlob({ type: "image/png" });
      return await new Promise((done) => { const f = new FileReader(); f.onload = () => done(f.result.split(",")[1]); f.readAsDataURL(b); });
    };
    return { words, actual: await png(a), expected: await png(e), difference: await png({ w, h, d: diff }) };
  })()`);
  const file = (what) => path.join(outputDir, name + "-" + what + ".png");
  if (!r.words) {
    for (const what of ["actual", "expected", "difference"]) fs.rmSync(file(what), { force: true });
    return;
  }
  fs.mkdirSync(outputDir, { recursive: true });
  for (const what of ["actual", "expected", "difference"]) fs.writeFileSync(file(what), Buffer.from(r[what], "base64"));
  throw new Failure(name + ": " + r.words + "\nactual, expected and difference images: " + file("*"));
}

// A screen shot (base64 PNG) against the canvas, split at the palette's box (to the device
// pixels it touches): how many pixels differ inside it and outside it.
function againstCanvasAroundPalette(page, png) {
  return page.eval(`(async () => {
    const bmp = await createImageBitmap(await (await fetch("data:image/png;base64,${png}")).blob(),
                                        { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const off = new OffscreenCanvas(bmp.width, bmp.height).getContext("2d");
    off.drawImage(bmp, 0, 0);
    const shot = off.getImageData(0, 0, bmp.width, bmp.height).data;
    const cv = Module.page.canvas;
    const got = Module.page.context.getImageData(0, 0, cv.width, cv.height).data;
    const r = document.getElementById("palette").getBoundingClientRect();
    const k = devicePixelRatio;
    const [l, t, rt, b] = [Math.floor(r.left * k), Math.floor(r.top * k), Math.ceil(r.right * k), Math.ceil(r.bottom * k)];
    let inside = 0, outside = 0;
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] === shot[i] && got[i + 1] === shot[i + 1] && got[i + 2] === shot[i + 2]) continue;
      const x = i / 4 % cv.width, y = Math.floor(i / 4 / cv.width);
      if (x >= l && x < rt && y >= t && y < b) inside++;
      else outside++;
    }
    return { inside, outside, size: bmp.width === cv.width && bmp.height === cv.height };
  })()`);
}

// Compares the canvas with the Linux build's --snapshot after the same keys (or `nativeKeys`) at
// the same size.
async function sameAsLinux(s, keys, name, nativeKeys = keys) {
  const native = natives[s.program];
  check(native && fs.existsSync(native), "no Linux build of " + s.program + " to compare with");
  const file = name + ".png";
  const size = await s.page.eval("Module.page.canvas.width + 'x' + Module.page.canvas.height");
  execFileSync(native, ["--snapshot", path.join(s.refs, file), "--size", size,
                        "--keys", nativeKeys.map(nativeName).join(" ")], { stdio: "pipe" });
  await sameImage(s.page, "/ref/" + file, name);
}

// The page's display (its screen and, full screen, its viewport) becomes `width` x `height` CSS
// pixels at `scale` device pixels each, turned as `orientation` says.
function setDisplay(page, width, height, scale, orientation = { type: "landscapePrimary", angle: 0 }) {
  return page.send("Emulation.setDeviceMetricsOverride", {
    width, height, deviceScaleFactor: scale, mobile: false, screenWidth: width, screenHeight: height,
    screenOrientation: orientation,
  });
}

// The canvas is `width` x `height` and the screen, captured in device pixels, shows exactly it.
async function screenIsCanvas(page, width, height) {
  const size = await page.eval("[Module.page.canvas.width, Module.page.canvas.height, document.fullscreenElement === null]");
  check(size[0] === width && size[1] === height && size[2], "canvas " + size);
  const shot = await page.send("Page.captureScreenshot", { format: "png" });
  // The screen is what is checked; the canvas is what it must show.
  await sameImage(page, "data:image/png;base64," + shot.data, "screen-" + width + "x" + height, "expected");
}

// Logs every frame the program presents from now on, inside the page: the colour it drew at
// (x, y) and how many animation frames the program had been woken in by then, until the ramp has
// gone through red, green and blue and `done(r, g, b)` is true of a colour presented after that,
// or `limit` frames were presented; sets `sampled` then. The frames counted are the program's
// and the page's own: a frame the browser did not run the page in is nobody's to count.
async function sampleRamp(page, x, y, limit, done) {
  await page.eval(`window.samples = []; window.sampled = false; let blue = false;
    const presented = Module.page.presented;
    Module.page.presented = function () {
      presented();
      if (sampled) return;
      const d = Module.page.context.getImageData(${x}, ${y}, 1, 1).data;
      samples.push([d[0], d[1], d[2], Module.page.woken]);
      blue = blue || d[2] === 255;
      if ((blue && (${done})(d[0], d[1], d[2])) || samples.length >= ${limit}) sampled = true;
    }; true`);
}

// Each channel up 1 to 255 and down to 0 at step 1, as [[r, g, b], frames]: one frame a level,
// and `bound(channel, level)` frames where the ramp turns.
function rampSteps(bound) {
  const out = [];
  for (let c = 0; c < 3; ++c) {
    const colour = (v) => [0, 1, 2].map((i) => (i === c ? v : 0));
    for (let v = 1; v <= 255; ++v) out.push([colour(v), v === 255 ? bound(c, 255) : 1]);
    for (let v = 254; v >= 0; --v) out.push([colour(v), v === 0 ? bound(c, 0) : 1]);
  }
  return out;
}

// The frames presented must show exactly `steps` after the black the ramp starts from: every
// level in a frame of its own, in order, each on the screen for its animation frames (the next
// present comes that many frames later; one that comes sooner left a level or a bound's hold
// unseen). An animation frame in which the program was woken and presented nothing new where no
// hold was due (a loaded machine ran the frame short, or the page's own work past it) is counted,
// a few of them at most, not taken for a level shown twice. Returns the levels presented per
// animation frame over the frames that were not a bound's hold, and that count.
function checkRamp(all, steps) {
  const same = (p, c) => p[0] === c[0] && p[1] === c[1] && p[2] === c[2];
  const start = all.findIndex((p) => !same(p, [0, 0, 0]));
  check(start >= 0, "the ramp never started: " + all.slice(0, 20).map((p) => p.slice(0, 3).join(",")).join(" "));
  // The frames presented around a fault as r,g,b/animation frames woken in by then.
  const ctx = (i) => "; around it: " + all.slice(Math.max(0, i - 4), i + 5).map((p) => p.slice(0, 3).join(",") + "/" + p[3]).join(" ");
  let holds = 0, idle = 0;
  for (let k = 0; k < steps.length; ++k) {
    const [colour, frames] = steps[k];
    const i = start + k;
    check(i < all.length, "the presents ended before " + colour + " (step " + k + ")");
    check(same(all[i], colour), "present " + k + " shows " + all[i].slice(0, 3) + " where " + colour + " was due" + ctx(i));
    if (k + 1 < steps.length && i + 1 < all.length) {
      const n = all[i + 1][3] - all[i][3];
      check(n >= frames, colour + " showed for " + n + " frames, not " + frames + ctx(i));
      holds += frames - 1;
      idle += n - frames;
    }
  }
  const span = all[start + steps.length - 1][3] - all[start][3];
  check(idle <= Math.max(3, span / 100), "the program presented nothing new in " + idle + " of " + span + " animation frames");
  return { perFrame: (steps.length - 1) / (span - holds), missed: idle };
}

// Presses A and logs every frame presented until the ramp (full) or sweep (compact) has gone
// through all three channels: it must show every level for exactly its frames (a bound the ramp
// turns at for two frames); returns the steps per frame. The log starts before the key and
// waits for the ramp however late the key arrives.
async function rampStepsPerFrame(program) {
  const limit = 20000;
  const s = await open(program, 640, 480);
  try {
    await idle(s.page);
    // The full edition's ramp goes round again, from red; the compact sweep ends on black.
    const full = program === "ostiv23";
    await sampleRamp(s.page, 639, 479, limit,
                     full ? "(r, g, b) => r === 1" : "(r, g, b) => r === 0 && g === 0 && b === 0");
    await s.page.key(K.A);
    await waitFor(s.page, "sampled", 180000, program + "'s A ramp");
    // Both hold each bound for two frames, but the compact sweep's last black is where it ends.
    const steps = rampSteps(() => 2);
    if (full) steps.push([[1, 0, 0], 1]);
    try {
      const r = checkRamp(await s.page.eval("samples"), steps);
      if (r.missed > 0) console.log(program + ": " + r.missed + " animation frames with nothing new presented");
      return r.perFrame;
    } catch (e) {
      throw new Failure(e.message + "; frame intervals at the start: " + await s.page.eval("Module.page.intervals.map(Math.round).join(' ')"));
    }
  } finally { await close(s); }
}

// Every button of each edition's key palette, in the order the palette test taps them, with the
// keys --snapshot presses for it (the button's own key unless said). Each is tapped on top of
// those before it, so that each shows what it did: a step before a move or a colour step, a
// colour before its step. `twice`: tapped, then tapped again once the ramp it starts has run for
// some frames, which ends it as "A wait:500 A" does.
const kCommon = ["8", "Right", "7", "Down", "Z", "6", "Left", "5", "Up", "U", "4", "X", "3", "C",
                 "2", "V", "I", "1", "S", "D", "F", "Q", "W", "E", "R", "T", "Y"];
const kPaletteTables = {
  ostiv23: [...kCommon.map((b) => ({ button: b })),
    ...["F5", "H", "J", "F8", "B", "N", "M", "F6", "G", "F7", "P"].map((b) => ({ button: b })),
    { button: "F1", keys: ["F1", "wait:2000"] }, { button: "9" }, { button: "L" },
    { button: "A", keys: ["A", "wait:500", "A"], twice: true }, { button: "K" }],
  // The sweep at step 9, which takes a few seconds, not half a minute.
  ostiv: [...kCommon.map((b) => ({ button: b })),
    ...["F6", "F7", "F8", "F5", "F1", "9", "A"].map((b) => ({ button: b }))],
};

// One program on the phone at `scale`: a two-finger tap opens the palette, which fits the phone
// with every button at least a fingertip; its bar drags it aside; every button, tapped, gives the
// screen --snapshot gives after its key, and a held arrow repeats as a held key does, with the
// canvas as the Linux build draws it throughout; a second two-finger tap closes the palette and
// the screen is the Linux build's to the pixel; opened again, Esc ends the program.
async function paletteRun(program, scale) {
  const s = await start(program, 390, 844, { scale, touch: true });
  try {
    await waitFor(s.page, "Module.page.frames >= 1", 20000, "the first screen");
    await settled(s.page, "the start");
    await fingers(s.page, [[120, 300], [260, 420]]);
    await waitFor(s.page, "Module.page.palette.isOpen()", 5000, "the palette after a two-finger tap");
    const layout = await s.page.eval(`(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
      return { panel: box(document.getElementById("palette")),
               close: box(document.getElementById("palette-close")),
               keys: Array.from(document.querySelectorAll("#palette .key"), (b) => [b.dataset.key, ...box(b)]),
               texts: Array.from(document.querySelectorAll("#palette .key"), (b) => b.innerText) };
    })()`);
    const table = kPaletteTables[program];
    const names = layout.keys.map((k) => k[0]);
    check(JSON.stringify([...names].sort()) === JSON.stringify([...new Set([...table.map((t) => t.button), "Esc"])].sort()),
          "the palette offers " + names.join(" "));
    const [pl, pt, pr, pb] = layout.panel;
    check(pl >= 0 && pt >= 0 && pr <= 390 && pb <= 844, "the palette is not inside the phone's screen: " + layout.panel);
    for (const [name, l, t, r, b] of [...layout.keys, ["close", ...layout.close]]) {
      check(r - l >= 44 && b - t >= 44, name + " is " + (r - l) + " x " + (b - t) + " CSS pixels");
      check(l >= pl && t >= pt && r <= pr && b <= pb, name + " is outside the palette");
    }
    check(layout.texts.every((t) => t.split("\n").filter((l) => l.trim()).length >= 2),
          "a button without its second line: " + JSON.stringify(layout.texts));
    // Dragged up by its bar, the palette follows the finger and nothing reaches the program.
    const drag = async (dy) => {
      const x = pl + 60, y = pt + 20;
      const touch = (type, py) => s.page.send("Input.dispatchTouchEvent",
        { type, touchPoints: type === "touchEnd" ? [] : [{ x, y: py, id: 1 }] });
      await touch("touchStart", y);
      for (let i = 1; i <= 8; ++i) await touch("touchMove", y + dy * i / 8);
      await touch("touchEnd");
    };
    const frames = await s.page.eval("Module.page.frames");
    await drag(-200);
    const top = await s.page.eval("document.getElementById('palette').getBoundingClientRect().top");
    check(Math.abs(top - (pt - 200)) < 1, "dragged 200 up from " + pt + ", the palette is at " + top);
    check(await s.page.eval("Module.page.palette.isOpen() && Module.page.palette.sent === 0 && Module.page.events.length === 0"),
          "the drag closed the palette or sent keys");
    await sameAsLinux(s, [], program + "-" + scale + "-dragged");
    check(await s.page.eval("Module.page.frames") === frames, "the drag made the program draw");

    const keys = [];
    for (const entry of table) {
      const before = await s.page.eval("Module.page.palette.sent");
      const [x, y] = await buttonAt(s.page, entry.button);
      await tap(s.page, x, y);
      await waitFor(s.page, "Module.page.palette.sent === " + (before + 1), 5000, entry.button + "'s key");
      if (entry.twice) {
        // The ramp runs: frames of another colour come, with the palette open.
        const f0 = await s.page.eval("Module.page.frames");
        await waitFor(s.page, "Module.page.frames >= " + (f0 + 20), 20000, "the ramp's frames");
        await tap(s.page, x, y);
        await waitFor(s.page, "Module.page.palette.sent === " + (before + 2), 5000, entry.button + "'s key again");
      }
      await settled(s.page, entry.button);
      keys.push(...(entry.keys || [entry.button]));
      await sameAsLinux(s, [], program + "-" + scale + "-" + keys.length + "-" + entry.button, keys);
    }
    check(await s.page.eval("Module.page.palette.isOpen()"), "the palette closed while keys acted");
    // Open, it covers its box of the screen and nothing else.
    const open = await againstCanvasAroundPalette(s.page, (await s.page.send("Page.captureScreenshot", { format: "png" })).data);
    check(open.size && open.inside > 0 && open.outside === 0, "with the palette open the screen differs from the canvas in " +
          open.inside + " pixels inside its box and " + open.outside + " outside");
    // Held, an arrow's button repeats its key: once when pressed and again at the keyboard's
    // repeat rate until it is lifted; the program sees each as a key press.
    for (const arrow of ["Right", "Down"]) {
      const before = await s.page.eval("Module.page.palette.sent");
      const [x, y] = await buttonAt(s.page, arrow);
      await s.page.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
      await waitFor(s.page, "Module.page.palette.sent >= " + (before + 4), 10000, arrow + " held to repeat");
      await s.page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      await waitFor(s.page, `!document.querySelector('#palette .key[data-key="${arrow}"]').classList.contains("down")`,
                    5000, arrow + " to be let go");
      const after = await s.page.eval("Module.page.palette.sent");
      await settled(s.page, arrow + " held");
      check(await s.page.eval("Module.page.palette.sent") === after, arrow + " went on repeating after it was lifted");
      keys.push(...Array(after - before).fill(arrow));
      await sameAsLinux(s, [], program + "-" + scale + "-held-" + arrow, keys);
    }
    // Closed by a second two-finger tap: the screen is the canvas, and so the Linux build's.
    await fingers(s.page, [[100, 120], [250, 200]]);
    await waitFor(s.page, "!Module.page.palette.isOpen()", 5000, "the palette to close after a second two-finger tap");
    await settled(s.page, "the closing");
    const shot = await s.page.send("Page.captureScreenshot", { format: "png" });
    // With the palette closed the screen is the canvas.
    await sameImage(s.page, "data:image/png;base64," + shot.data, program + "-" + scale + "-closed-screen", "expected");
    await sameAsLinux(s, [], program + "-" + scale + "-closed", keys);
    // Opened again, where it was left; its close button closes it too, and then Esc.
    await fingers(s.page, [[100, 120], [250, 200]]);
    await waitFor(s.page, "Module.page.palette.isOpen()", 5000, "the palette to open again");
    const again = await s.page.eval("document.getElementById('palette').getBoundingClientRect().top");
    check(Math.abs(again - top) < 1, "the palette opened again at " + again + ", not where it was left (" + top + ")");
    const [cx, cy] = await s.page.eval(`(() => { const r = document.getElementById("palette-close").getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    await tap(s.page, cx, cy);
    await waitFor(s.page, "!Module.page.palette.isOpen()", 5000, "the close button to close the palette");
    await fingers(s.page, [[100, 120], [250, 200]]);
    await waitFor(s.page, "Module.page.palette.isOpen()", 5000, "the palette to open a third time");
    const [ex, ey] = await buttonAt(s.page, "Esc");
    await tap(s.page, ex, ey);
    await waitFor(s.page, "Module.page.state === 'ended' && !Module.page.palette.isOpen()", 5000,
                  program + " to end at Esc, the palette gone");
  } finally { await close(s); }
}

const cases = {
  async first_screen() {
    // Also from a server that does not call the WebAssembly application/wasm, as not every
    // static server does: the page compiles it from its bytes then.
    for (const wasmType of ["application/wasm", "application/octet-stream"]) {
      try {
        const s = await open("ostiv23", 1024, 768, 1, { ".wasm": wasmType });
        try {
          await idle(s.page);
          await sameAsLinux(s, [], "first");
          const wasm = s.server.served.filter((r) => r.path === "/ostiv23.wasm");
          check(wasm.length === 1, "the WebAssembly was fetched " + wasm.length + " times");
          check(s.server.missed.length === 0, "the page asked for what is not there: " + s.server.missed);
        } finally { await close(s); }
      } catch (e) {
        throw new Failure("served as " + wasmType + ": " + e.message);
      }
    }
  },
  async arrows_and_z() {
    for (const z of ["Z", "GermanZ"]) {
      const s = await open("ostiv23", 1024, 768);
      try {
        const keys = ["Right", "Right", "Down", z, "Left", "Up", "Up"];
        await press(s, keys);
        await sameAsLinux(s, keys, "arrows-" + z);
      } finally { await close(s); }
    }
  },
  async help_printing() {
    const s = await open("ostiv23", 1024, 768);
    try {
      // When each frame after the key was presented, on the page's clock: a busy machine can
      // only spread them further.
      await s.page.eval(`window.presentedAt = []; const presented = Module.page.presented;
        Module.page.presented = function () { presented(); presentedAt.push(performance.now()); }; true`);
      await s.page.key(K.F1);
      // However long a busy machine holds a tick back: the lines, then nothing more.
      await waitFor(s.page, "presentedAt.length >= 17", 30000, "the help's 17 frames");
      await idle(s.page);
      const at = await s.page.eval("presentedAt");
      // Printing one line a 50 ms timer tick: 18 lines, one of them empty, which shows nothing
      // new, so 17 frames over 16 ticks at least (less the part of a frame a tick waits for).
      check(at.length >= 17, "the help came in " + at.length + " frames, not one a line");
      const took = Math.round(at[at.length - 1] - at[0]);
      check(took >= 16 * 50 - 17, "the help's frames were presented within " + took + " ms");
      await sameAsLinux(s, ["F1", "wait:2000"], "help");
    } finally { await close(s); }
  },
  async grid() {
    const s = await open("ostiv23", 1024, 768);
    try {
      await press(s, ["P"]);
      await sameAsLinux(s, ["P"], "grid");
    } finally { await close(s); }
  },
  async centre_finder() {
    const s = await open("ostiv23", 1024, 768);
    try {
      await press(s, ["Right", "Down", "L"]);
      await sameAsLinux(s, ["Right", "Down", "L"], "centre-finder");
    } finally { await close(s); }
  },
  async compact_help() {
    const s = await open("ostiv", 1024, 768);
    try {
      await idle(s.page);
      await sameAsLinux(s, [], "compact-first");
      await press(s, ["F1"]);
      await sameAsLinux(s, ["F1"], "compact-help");
    } finally { await close(s); }
  },
  async full_ramp() {
    console.log("ostiv23 A ramp: " + (await rampStepsPerFrame("ostiv23")).toFixed(2) +
                " steps per animation frame");
  },
  async compact_sweep() {
    console.log("ostiv A sweep: " + (await rampStepsPerFrame("ostiv")).toFixed(2) +
                " steps per animation frame");
  },
  async esc_ends() {
    for (const program of ["ostiv23", "ostiv"]) {
      const s = await open(program, 800, 600);
      try {
        await press(s, ["Right"]);
        const full = await s.page.eval("document.fullscreenElement !== null");
        await s.page.key(K.Esc);
        await waitFor(s.page, "Module.page.state === 'ended'", 5000, program + " to end");
        await waitFor(s.page, "document.fullscreenElement === null", 5000, "the page to leave full screen");
        const text = await s.page.eval("document.getElementById('notice-text').textContent");
        check(text.startsWith(program + " has ended.") && /Load the page again/.test(text) &&
              !/F5/.test(text), "the page says: " + text);
        console.log(program + ": full screen after the first key: " + full + "; then: " + text);
      } finally { await close(s); }
    }
  },
  async pointer_with_k() {
    // 600 x 400 CSS pixels at 1.5 device pixels each. After K the crosshair follows the pointer
    // in device pixels: (282, 186) in CSS pixels is (423, 279) on the canvas, where step 9 and
    // 47 rights and 31 downs take it from (0, 0).
    const s = await open("ostiv23", 600, 400, 1.5);
    try {
      await press(s, ["K"]);
      await s.page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: 282, y: 186 });
      await idle(s.page);
      const cursor = await s.page.eval("Module.page.canvas.style.cursor");
      check(cursor === "crosshair", "the cursor over the canvas is " + JSON.stringify(cursor));
      const keys = ["9", ...Array(47).fill("Right"), ...Array(31).fill("Down")];
      await sameAsLinux(s, ["K"], "pointer", keys);
    } finally { await close(s); }
  },
  async pointer_on_device_pixels() {
    // After K the crosshair goes to the device pixel under the pointer: the floor of its device
    // position, never the nearest. At each ratio the pointer is put on the first and last five
    // columns and rows, on a pixel's edge and three quarters into it, and the crosshair's line
    // is found there on the canvas' far edge; then at the last pixel and at a point between
    // pixels the whole canvas, readouts included, is what the Linux build draws with the
    // crosshair moved there by the arrows.
    for (const scale of [1, 1.25, 1.5, 2, 3]) {
      const s = await open("ostiv23", 160, 120, scale);
      try {
        await press(s, ["K"]);
        const [w, h] = await s.page.eval("[Module.page.canvas.width, Module.page.canvas.height]");
        check(w === 160 * scale && h === 120 * scale, "at " + scale + " the canvas is " + w + "x" + h);
        const move = async (x, y) => {
          const before = await s.page.eval("Module.page.frames");
          await s.page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: x / scale, y: y / scale });
          const end = Date.now() + 5000;
          while (Date.now() < end && await s.page.eval("Module.page.frames") === before) await sleep(10);
        };
        // The lit pixels of the canvas' last row (axis "x") or column ("y"): the crosshair's
        // line crosses it where the crosshair is, and nothing else reaches it.
        const litOnEdge = (axis) => s.page.eval(`(() => {
          const c = Module.page.canvas;
          const d = ${axis === "x"} ? Module.page.context.getImageData(0, c.height - 1, c.width, 1).data
                                    : Module.page.context.getImageData(c.width - 1, 0, 1, c.height).data;
          const lit = [];
          for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) lit.push(i / 4);
          return lit.join(",");
        })()`);
        const ends = (n) => [0, 1, 2, 3, 4, n - 5, n - 4, n - 3, n - 2, n - 1];
        // Two passes with the fractions swapped, so that each move lands on another pixel than
        // the one before and draws a frame.
        for (const pass of [0, 1]) {
          for (const [i, x] of ends(w).entries()) {
            const f = (i + pass) % 2 ? 0.75 : 0;
            await move(x + f, 2);
            const lit = await litOnEdge("x");
            check(lit === String(x), "at " + scale + ", pointer at x " + (x + f) + ": the crosshair's column is " + lit);
          }
          for (const [i, y] of ends(h).entries()) {
            const f = (i + pass) % 2 ? 0.75 : 0;
            await move(2, y + f);
            const lit = await litOnEdge("y");
            check(lit === String(y), "at " + scale + ", pointer at y " + (y + f) + ": the crosshair's row is " + lit);
          }
        }
        for (const [x, y] of [[w - 1, h - 1], [w / 2 + 0.5, h / 3 + 0.75]]) {
          await move(x, y);
          await idle(s.page);
          const [cx, cy] = [Math.floor(x), Math.floor(y)];
          const keys = ["9", ...Array(Math.floor(cx / 9)).fill("Right"), ...Array(Math.floor(cy / 9)).fill("Down"),
                        "1", ...Array(cx % 9).fill("Right"), ...Array(cy % 9).fill("Down")];
          await sameAsLinux(s, ["K"], "pointer-" + scale + "-" + x + "-" + y, keys);
        }
      } finally { await close(s); }
    }
  },
  async wake_lock() {
    // With the browser's leave to keep the screen on: no lock before the first key (full
    // edition) or tap (compact edition); a screen lock held after it; let go by the browser while
    // another tab is in front, and taken anew when the page shows again; let go when the program
    // ends. The canvas is the Linux build's throughout.
    for (const [program, touch] of [["ostiv23", false], ["ostiv", true]]) {
      const s = await start(program, 800, 600, { touch, before: (page, server, browser) =>
        browser.send("Browser.setPermission", { permission: { name: "screen-wake-lock" }, setting: "granted", origin: server.url }) });
      try {
        await waitFor(s.page, "Module.page.frames >= 1", 20000, "the first screen");
        await idle(s.page);
        check(await s.page.eval("Module.page.wakeLock === null"), program + " held a wake lock before a key or tap");
        if (touch) await tap(s.page, 400, 300);
        else await press(s, ["Right"]);
        const held = "Module.page.wakeLock !== null && Module.page.wakeLock.type === 'screen' && !Module.page.wakeLock.released";
        await waitFor(s.page, held, 5000, program + "'s screen wake lock after the first " + (touch ? "tap" : "key"));
        await s.page.eval("window.firstLock = Module.page.wakeLock; true");
        const other = await s.browser.send("Target.createTarget", { url: "about:blank" });
        await waitFor(s.page, "document.visibilityState === 'hidden' && firstLock.released", 5000,
                      "the browser to let the lock go while the page is hidden");
        await s.browser.send("Target.activateTarget", { targetId: s.page.targetId });
        await waitFor(s.page, "document.visibilityState === 'visible' && Module.page.wakeLock !== firstLock && " + held,
                      5000, program + "'s screen wake lock taken again once the page shows");
        await s.browser.send("Target.closeTarget", { targetId: other.targetId });
        await idle(s.page);
        const shown = await s.page.eval("getComputedStyle(document.getElementById('awake-notice')).display");
        check(shown === "none", "a notice shows although the lock is held");
        await sameAsLinux(s, touch ? [] : ["Right"], program + "-awake");
        await s.page.eval("window.secondLock = Module.page.wakeLock; true");
        await s.page.key(K.Esc);
        await waitFor(s.page, "Module.page.state === 'ended' && secondLock.released && Module.page.wakeLock === null",
                      5000, "the lock let go when " + program + " ended");
      } finally { await close(s); }
    }
  },
  async wake_lock_refused() {
    // Where the browser refuses the lock, or has no Screen Wake Lock, a short notice over the
    // picture's corner says that the screen may dim, and the console says why; the canvas is
    // still the Linux build's, and later keys do not bring the notice back.
    const cases = [
      ["refused", (page, server, browser) => browser.send("Browser.setPermission",
        { permission: { name: "screen-wake-lock" }, setting: "denied", origin: server.url }),
       "The browser would not keep the screen on: it may dim or lock during the test.",
       /^ostiv23: the browser would not keep the screen on \(.+\); the screen may dim or lock during the test$/],
      ["missing", (page) => page.send("Page.addScriptToEvaluateOnNewDocument",
        { source: "delete Navigator.prototype.wakeLock;" }),
       "This browser cannot keep the screen on: it may dim or lock during the test.",
       /^ostiv23: this browser cannot keep the screen on \(it has no Screen Wake Lock\); the screen may dim or lock during the test$/],
      // As a page from another machine over plain http is, which the test's server cannot be.
      ["insecure", (page) => page.send("Page.addScriptToEvaluateOnNewDocument",
        { source: "delete Navigator.prototype.wakeLock; Object.defineProperty(window, 'isSecureContext', { value: false });" }),
       "This page cannot keep the screen on: it may dim or lock during the test.",
       /^ostiv23: this page cannot keep the screen on \(it is served neither over https nor from this device\); the screen may dim or lock during the test$/],
    ];
    for (const [name, before, text, line] of cases) {
      const s = await start("ostiv23", 800, 600, { before });
      try {
        await waitFor(s.page, "Module.page.frames >= 1", 20000, "the first screen");
        const notice = "getComputedStyle(document.getElementById('awake-notice')).display !== 'none'";
        check(!(await s.page.eval(notice)), name + ": the notice shows before a key");
        await press(s, ["Right"]);
        await waitFor(s.page, notice, 5000, name + ": the notice");
        const said = await s.page.eval("document.getElementById('awake-notice').textContent");
        check(said === text, name + ": the notice says " + JSON.stringify(said));
        const lines = s.page.console.filter((l) => /keep the screen on/.test(l));
        check(lines.length === 1 && line.test(lines[0]), name + ": the console says " + JSON.stringify(lines));
        check(await s.page.eval("Module.page.wakeLock === null"), name + ": a lock is held");
        await sameAsLinux(s, ["Right"], "awake-" + name);
        await press(s, ["Down", "Down"]);
        check(s.page.console.filter((l) => /keep the screen on/.test(l)).length === 1, name + ": later keys asked again");
      } finally { await close(s); }
    }
  },
  async touch_full_screen() {
    // A tap on a touch screen: its pointerdown has no user activation, its end has. Neither it
    // nor a click, a key, two fingers that move apart or a three-finger tap shows the key
    // palette: the screen stays the canvas, the Linux build's after the key.
    for (const program of ["ostiv23", "ostiv"]) {
      const s = await start(program, 800, 600, { touch: true });
      try {
        await waitFor(s.page, "Module.page.frames >= 1", 20000, "the first screen");
        await tap(s.page, 400, 300);
        await waitFor(s.page, "document.fullscreenElement !== null", 5000,
                      program + " to go full screen after a tap");
        const touch = (type, points) => s.page.send("Input.dispatchTouchEvent",
          { type, touchPoints: points.map(([x, y], i) => ({ x, y, id: i + 1 })) });
        await touch("touchStart", [[300, 300], [500, 300]]);
        for (let d = 10; d <= 60; d += 10) await touch("touchMove", [[300 - d, 300], [500 + d, 300]]);
        await touch("touchEnd", []);
        await fingers(s.page, [[200, 200], [400, 300], [600, 400]]);
        for (const type of ["mousePressed", "mouseReleased"]) {
          await s.page.send("Input.dispatchMouseEvent", { type, x: 400, y: 300, button: "left", clickCount: 1 });
        }
        await press(s, ["Right"], false);
        await settled(s.page, "Right");
        check(await s.page.eval("document.getElementById('palette') === null && Module.page.palette.opened === 0"),
              program + " showed the key palette without a two-finger tap");
        const shot = await s.page.send("Page.captureScreenshot", { format: "png" });
        await sameImage(s.page, "data:image/png;base64," + shot.data, program + "-touched-screen", "expected");
        await sameAsLinux(s, ["Right"], program + "-touched");
      } finally { await close(s); }
    }
  },
  async touch_drag_with_k() {
    // With K on, a finger dragged over many moves takes the crosshair with it to where it
    // stops: (282, 186) in CSS pixels at 1.5 device pixels each, as in pointer_with_k.
    const s = await start("ostiv23", 600, 400, { scale: 1.5, touch: true });
    try {
      await waitFor(s.page, "Module.page.frames >= 1", 20000, "the first screen");
      await press(s, ["K"]);
      await s.page.eval(`window.cancelled = 0;
        Module.page.canvas.addEventListener("pointercancel", () => { cancelled++; }); true`);
      const touch = (type, x, y) => s.page.send("Input.dispatchTouchEvent",
        { type, touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 1 }] });
      await touch("touchStart", 30, 20);
      const moves = 40;
      for (let i = 1; i <= moves; ++i) {
        await touch("touchMove", 30 + (282 - 30) * i / moves, 20 + (186 - 20) * i / moves);
      }
      await touch("touchEnd");
      await idle(s.page);
      check(await s.page.eval("cancelled") === 0, "the browser took the drag (pointercancel)");
      const keys = ["9", ...Array(47).fill("Right"), ...Array(31).fill("Down")];
      await sameAsLinux(s, ["K"], "touch-drag", keys);
    } finally { await close(s); }
  },
  async page_notices() {
    // Each page names its program, so two tabs can be told apart; the site has its icon, the
    // licence and the third-party notices, and the start page links them.
    const titles = [];
    for (const program of ["ostiv23", "ostiv"]) {
      const s = await open(program, 640, 480);
      try {
        await idle(s.page);
        const title = await s.page.eval("document.title");
        check(title.startsWith(program + " \u2013 ") && title.length > program.length + 3,
              program + "'s page is titled " + JSON.stringify(title));
        titles.push(title);
        check(s.server.missed.length === 0, "the page asked for what is not there: " + s.server.missed);
        const icons = await s.page.eval(`Array.from(document.querySelectorAll("link[rel=icon]"), (l) => l.href)`);
        check(icons.length >= 1, "no icon link");
        for (const icon of icons) {
          const r = await s.page.eval(`fetch(${JSON.stringify(icon)}).then((r) => [r.status, r.headers.get("content-length")])`);
          check(r[0] === 200, icon + ": " + r);
        }
      } finally { await close(s); }
    }
    check(titles[0] !== titles[1], "both pages are titled " + titles[0]);
    const s = await start("index", 800, 600);
    try {
      const help = await s.page.eval("document.body.innerText.replace(/\\s+/g, ' ')");
      check(/tap with two fingers at once anywhere: a palette of the program's keys opens/.test(help) &&
            /another two-finger tap, or its \u00d7, closes it/.test(help),
            "the start page does not say how to open and close the key palette: " + help);
      const links = await s.page.eval(`Array.from(document.links, (a) => a.getAttribute("href"))`);
      for (const file of ["LICENSE.txt", "THIRD-PARTY.txt", "OFL.txt", "ostiv23.html", "ostiv.html"]) {
        check(links.includes(file), "the start page does not link " + file);
      }
      const texts = await s.page.eval(`Promise.all(["LICENSE.txt", "THIRD-PARTY.txt", "OFL.txt"].map(
        (f) => fetch(f).then((r) => r.ok ? r.text() : "HTTP " + r.status)))`);
      check(/MIT License/.test(texts[0]), "LICENSE.txt: " + texts[0].slice(0, 80));
      check(/Emscripten/.test(texts[1]) && /glyph table/.test(texts[1]), "THIRD-PARTY.txt names no web build");
      check(/SIL OPEN FONT LICENSE Version 1.1/.test(texts[2]), "OFL.txt: " + texts[2].slice(0, 80));
    } finally { await close(s); }
  },
  async slow_link_shows_loading() {
    // At 400 kbit/s the page takes seconds: until the first screen it says that it is loading,
    // in words the screen shows; then the canvas alone is seen.
    const s = await start("ostiv23", 800, 600, { wait: false, before: async (page) => {
      await page.send("Network.enable");
      await page.send("Network.emulateNetworkConditions",
                      { offline: false, latency: 50, downloadThroughput: 50000, uploadThroughput: 50000 });
    } });
    try {
      const end = Date.now() + 30000;
      let shot = null;
      while (Date.now() < end && !shot) {
        const state = await s.page.eval(`(() => {
          const l = document.getElementById("loading");
          if (!l || getComputedStyle(l).display === "none") return "none";
          return window.Module && Module.page.frames > 0 ? "drawn" : "loading";
        })()`).catch(() => "none");
        if (state === "loading") shot = await s.page.send("Page.captureScreenshot", { format: "png" });
        else await sleep(50);
      }
      check(shot, "the page never said it was loading");
      const ink = await litPixels(s.page, shot.data);
      check(ink > 100, "while loading the screen shows " + ink + " lit pixels");
      const text = await s.page.eval("document.getElementById('loading').textContent");
      check(/Loading ostiv23/.test(text) && /On a touch screen, a two-finger tap shows the keys\./.test(text),
            "the page says: " + text);
      await waitFor(s.page, "window.Module && Module.page.frames >= 1", 30000, "the first screen");
      await idle(s.page);
      check(await s.page.eval("getComputedStyle(document.getElementById('loading')).display") === "none",
            "the loading notice stayed after the first screen");
      await screenIsCanvas(s.page, 800, 600);
    } finally { await close(s); }
  },
  async wasm_that_cannot_load() {
    // A missing or broken WebAssembly: the page says what happened and how to try again, in
    // words for any device, and that the program never started rather than ended.
    const cases = [
      [{ "/ostiv23.wasm": 404 }, /404/],
      [{ "/ostiv23.wasm": "not a module" }, /WebAssembly|magic/i],
    ];
    for (const [broken, cause] of cases) {
      const s = await start("ostiv23", 800, 600, { broken });
      try {
        await waitFor(s.page, "Module.page.state === 'failed'", 10000, "the page to give up");
        const r = await s.page.eval(`[document.getElementById("notice-text").textContent,
          getComputedStyle(document.getElementById("notice")).display,
          getComputedStyle(document.getElementById("loading")).display,
          document.getElementById("notice-retry").textContent]`);
        const [text, shown, loading, button] = r;
        check(shown !== "none" && loading === "none", "notice " + shown + ", loading " + loading);
        check(text.startsWith("ostiv23 could not be loaded: ") && cause.test(text), "the page says: " + text);
        check(/Load the page again/.test(text) && !/F5|has ended|ended\./.test(text), "the page says: " + text);
        check(/Load the page again/.test(button), "the button says " + button);
        // The button loads the page again: from a server that works now, the program starts.
        for (const k of Object.keys(broken)) delete broken[k];
        await s.page.eval(`document.getElementById("notice-retry").click(); true`);
        await waitFor(s.page, "window.Module && Module.page.frames >= 1", 20000, "the program after the retry");
      } finally { await close(s); }
    }
  },
  async no_script() {
    // With scripts turned off the page says why it shows nothing, in words on the screen.
    const s = await start("ostiv23", 800, 600, { before: (page) =>
      page.send("Emulation.setScriptExecutionDisabled", { value: true }) });
    try {
      const shot = await s.page.send("Page.captureScreenshot", { format: "png" });
      // Checked in another page, which may run scripts.
      const other = await s.browser.newPage(800, 600, 1);
      await other.goto(s.server.url + "/index.html");
      const ink = await litPixels(other, shot.data);
      check(ink > 200, "with scripts off the screen shows " + ink + " lit pixels");
      // Which text shows: the reason alone, not the loading line over it.
      const shown = await visibleTexts(s.page);
      check(shown.length === 1 && /Scripts\s+are turned off in this browser/.test(shown[0]),
            "with scripts off the page shows " + JSON.stringify(shown));
    } finally { await close(s); }
  },
  async no_webassembly() {
    // A browser without WebAssembly: the page's own sentence, not the runtime's, and no offer to
    // load again, which cannot help.
    const s = await start("ostiv23", 800, 600, { before: (page) =>
      page.send("Page.addScriptToEvaluateOnNewDocument", { source: "delete window.WebAssembly;" }) });
    try {
      await waitFor(s.page, "Module.page.state === 'failed'", 10000, "the page to give up");
      const shown = await visibleTexts(s.page);
      check(shown.length === 1 && shown[0].startsWith("ostiv23 needs WebAssembly, which this browser " +
            "does not have or has turned off."), "without WebAssembly the page shows " + JSON.stringify(shown));
      check(!/native wasm|connection|again/i.test(shown[0]), "the page says: " + shown[0]);
    } finally { await close(s); }
  },
  async not_full_screen_is_one_to_one() {
    // A layout size that is not whole device pixels: the canvas gets the browser's report of it.
    {
      const s = await open("ostiv23", 601, 401, 1.25);
      try {
        await idle(s.page);
        await sameAsLinux(s, [], "scaled-uneven-first");
        const size = await s.page.eval("[Module.page.canvas.width, Module.page.canvas.height]");
        check(size[0] === 751 && size[1] === 501, "601 x 401 at 1.25: canvas " + size);
      } finally { await close(s); }
    }
    // 600 x 400 CSS pixels at 1.5 device pixels each, never made full screen; then the window
    // grows to 700 x 500, a resize of the window, not of the display.
    const s = await open("ostiv23", 600, 400, 1.5);
    try {
      await idle(s.page);
      await screenIsCanvas(s.page, 900, 600);
      await sameAsLinux(s, [], "scaled-first");
      await s.page.send("Emulation.setDeviceMetricsOverride",
                        { width: 700, height: 500, deviceScaleFactor: 1.5, mobile: false });
      await idle(s.page);
      await screenIsCanvas(s.page, 1050, 750);
      // Redrawn after the resize: the readouts are there.
      const ink = await s.page.eval(`(() => {
        const d = Module.page.context.getImageData(0, 0, 100, 50).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) n++;
        return n;
      })()`);
      check(ink > 20, "after the resize the readouts have " + ink + " pixels");
      // A window that is not full screen has its own size: no line tells it as the display's.
      const lines = s.page.console.filter((l) => / is now /.test(l));
      check(lines.length === 0, "a resize of the window was told as a display change: " + JSON.stringify(lines));
    } finally { await close(s); }
  },
  async display_changes() {
    // Green, the crosshair three pixels right, full screen from the first key; then the display
    // changes under the page while the program runs: its size and device-pixel ratio, its size
    // alone, its rotation alone, a quarter turn. Each change is told once, in the words of every
    // backend; each time the canvas covers the new display in device pixels, the screen is the
    // canvas, and the canvas is what the Linux build draws after the same keys at that size: the
    // lines reach the new far edges, the state is kept.
    const s = await open("ostiv23", 600, 400, 1);
    try {
      const keys = ["W", "Right", "Right", "Right"];
      await press(s, keys);
      check(await s.page.eval("document.fullscreenElement !== null"), "the page is not full screen");
      const landscape = { type: "landscapePrimary", angle: 0 };
      const changes = [
        { width: 800, height: 500, scale: 2, canvas: [1600, 1000] },
        { width: 800, height: 500, scale: 1.25, canvas: [1000, 625] },
        { width: 500, height: 300, scale: 1.5, canvas: [750, 450] },
        { width: 640, height: 480, scale: 1.5, canvas: [960, 720] },
        { width: 640, height: 480, scale: 1.5, canvas: [960, 720], turned: { type: "landscapeSecondary", angle: 180 } },
        { width: 480, height: 640, scale: 1.5, canvas: [720, 960], turned: { type: "portraitPrimary", angle: 90 } },
        { width: 640, height: 480, scale: 1.5, canvas: [960, 720] },
      ];
      const said = () => s.page.console.filter((l) => / is now /.test(l));
      for (const [i, c] of changes.entries()) {
        await setDisplay(s.page, c.width, c.height, c.scale, c.turned || landscape);
        await waitFor(s.page, "Module.page.canvas.width === " + c.canvas[0] + " && Module.page.canvas.height === " + c.canvas[1],
                      10000, "the canvas at " + c.canvas.join("x"));
        const end = Date.now() + 10000;
        while (said().length <= i && Date.now() < end) await sleep(20);
        await idle(s.page);
        // The page went full screen at the first key: the screen shot is the canvas all the same.
        const shot = await s.page.send("Page.captureScreenshot", { format: "png" });
        await sameImage(s.page, "data:image/png;base64," + shot.data, "screen-" + i + "-" + c.canvas.join("x"), "expected");
        await sameAsLinux(s, keys, "display-" + i + "-" + c.canvas.join("x"));
      }
      const want = changes.map((c) => new RegExp("^ostiv23: display 0 is now " + c.canvas.join("x") +
        " at [0-9.]+ Hz, scale " + c.scale + (c.turned ? rotatedWords(c.turned.angle) : "") + "$"));
      const lines = said();
      check(lines.length === changes.length && lines.every((l, i) => want[i].test(l)),
            "one line a change, not: " + JSON.stringify(lines));
      // Keys still reach it, with the step kept.
      await press(s, ["Right"]);
      await sameAsLinux(s, [...keys, "Right"], "display-after");
    } finally { await close(s); }
  },
  async display_storm() {
    // Twenty changes of the display's size and ratio in a row while full screen, faster than the
    // program draws: it may learn fewer, but each line it prints is a display the page had, none
    // twice in a row, and the last is where the display ended; the canvas is drawn there.
    const s = await open("ostiv23", 640, 480, 1);
    try {
      await press(s, ["W"]);
      check(await s.page.eval("document.fullscreenElement !== null"), "the page is not full screen");
      const seen = new Set();
      for (let i = 0; i < 20; ++i) {
        const width = 640 + (i % 2) * 160 + 2 * i, height = 480 + (i % 3) * 60;
        const scale = [1, 1.5, 2, 1][i % 4]; // the last at the final ratio
        seen.add(Math.round(width * scale) + "x" + Math.round(height * scale) + (scale === 1 ? "" : ", scale " + scale));
        await setDisplay(s.page, width, height, scale);
        await sleep((i * 7) % 20);
      }
      await setDisplay(s.page, 800, 600, 1);
      seen.add("800x600");
      await waitFor(s.page, "Module.page.canvas.width === 800 && Module.page.canvas.height === 600",
                    10000, "the canvas at 800x600");
      await idle(s.page);
      const lines = s.page.console.filter((l) => / is now /.test(l));
      const shown = lines.map((l) => l.replace(/^ostiv23: display 0 is now (\d+x\d+) at [0-9.]+ Hz/, "$1"));
      check(lines.length >= 1 && shown[shown.length - 1] === "800x600",
            "the last line is not 800x600: " + JSON.stringify(lines));
      check(shown.every((l, i) => seen.has(l) && l !== shown[i - 1]),
            "lines for displays the page never had, or twice in a row: " + JSON.stringify(lines));
      await sameAsLinux(s, ["W"], "storm-end");
    } finally { await close(s); }
  },
  async full_screen_is_no_display_change() {
    // The headless window with no emulated metrics is smaller than its screen: full screen gives
    // the page the screen's size, and leaving it the window's again. Both are the window's
    // doing, not the display's, and no line says otherwise; full screen, the canvas is the
    // screen's size and the screen shows it.
    const s = await start("ostiv23", 800, 600, { before: (page) => page.send("Emulation.clearDeviceMetricsOverride") });
    try {
      await waitFor(s.page, "Module.page.frames >= 1", 20000, "the first screen");
      const screenSize = await s.page.eval("[screen.width, screen.height, innerWidth, innerHeight]");
      check(screenSize[2] < screenSize[0] || screenSize[3] < screenSize[1],
            "the window already has its screen's size: " + screenSize);
      await press(s, ["W"]);
      await waitFor(s.page, `document.fullscreenElement !== null && Module.page.canvas.width === screen.width &&
                    Module.page.canvas.height === screen.height`, 10000, "full screen at the screen's size");
      await idle(s.page);
      await sameAsLinux(s, ["W"], "full-screen");
      await s.page.eval("document.exitFullscreen().then(() => true)");
      await waitFor(s.page, "Module.page.canvas.width === innerWidth && Module.page.canvas.height === innerHeight",
                    10000, "the canvas back at the window's size");
      await idle(s.page);
      await sameAsLinux(s, ["W"], "left-full-screen");
      const lines = s.page.console.filter((l) => / is now /.test(l));
      check(lines.length === 0, "entering or leaving full screen was told as a display change: " + JSON.stringify(lines));
    } finally { await close(s); }
  },
};

// The key palette on a phone (390 x 844 CSS pixels with a touch screen) at device-pixel ratios 1,
// 2 and 3, one case each, both editions.
for (const scale of [1, 2, 3]) {
  cases["palette_on_a_phone_at_" + scale] = async () => {
    for (const program of ["ostiv23", "ostiv"]) {
      const t0 = Date.now();
      try {
        await paletteRun(program, scale);
      } catch (e) {
        throw new Failure(program + " at " + scale + ": " + e.message);
      }
      console.log(program + " at " + scale + ": every button as its key (" + (Date.now() - t0) + " ms)");
    }
  };
}

// What this machine lacks for the browser tests, with how to get it; empty when nothing.
function missing() {
  const lacks = [];
  if (!fs.existsSync(path.join(site, "ostiv23.html")) || !fs.existsSync(path.join(site, "ostiv.html"))) {
    lacks.push("the web build in " + site + " (build it with scripts/build-web.sh --checked)");
  }
  if (!fs.existsSync(chromium)) lacks.push("Chromium at " + chromium + " (apt-get install chromium)");
  return lacks.join("; ");
}

async function main() {
  const name = process.argv[2];
  if (!cases[name]) {
    console.error("usage: node browser_test.js CASE; cases: " + Object.keys(cases).join(" "));
    process.exit(2);
  }
  const lacks = missing();
  if (lacks) {
    const ci = process.env.CI === "true" || process.env.CI === "1";
    console.error(name + ": " + (ci ? "FAILED" : "skipped") + ": no " + lacks);
    process.exit(ci ? 1 : 77);
  }
  try {
    await cases[name]();
    console.log(name + ": passed");
  } catch (e) {
    console.error(name + ": FAILED: " + (e instanceof Failure ? e.message : e.stack));
    process.exit(1);
  }
}

if (require.main === module) main();
module.exports = { Failure, check, site, start, open, close, idle, press, rampStepsPerFrame, waitFor, settled,
                   sameImage, againstCanvasAroundPalette, sameAsLinux };
