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

// One browser, one server and one page of a program at a size, for one case.
async function open(program, width, height, scale = 1, types = {}) {
  const refs = fs.mkdtempSync(path.join(os.tmpdir(), "ostiv-refs-"));
  const server = await serve(site, refs, types);
  const browser = await Browser.launch(chromium);
  const page = await browser.newPage(width, height, scale);
  const t0 = Date.now();
  await page.goto(server.url + "/" + program + ".html");
  await waitFor(page, "Module.page.frames >= 1", 20000, "the first screen");
  const loadMs = Date.now() - t0;
  return { program, width, height, refs, server, browser, page, loadMs };
}

async function close(s) {
  await s.browser.close();
  await s.server.close();
  fs.rmSync(s.refs, { recursive: true, force: true });
}

async function waitFor(page, expression, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await page.eval(expression)) return;
    await sleep(20);
  }
  throw new Failure("waited " + ms + " ms for " + what + "; console: " + page.console.join(" | "));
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

// Compares the canvas with the image at `url`, decoded in the page as it is, pixel by pixel:
// returns { size } when the sizes differ, else { diffs, first }.
function canvasAgainst(page, url) {
  return page.eval(`(async () => {
    const blob = await (await fetch(${JSON.stringify(url)})).blob();
    const bmp = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const off = new OffscreenCanvas(bmp.width, bmp.height).getContext("2d");
    off.drawImage(bmp, 0, 0);
    const want = off.getImageData(0, 0, bmp.width, bmp.height).data;
    const cv = Module.page.canvas;
    if (cv.width !== bmp.width || cv.height !== bmp.height)
      return { size: cv.width + "x" + cv.height + " against " + bmp.width + "x" + bmp.height };
    const got = Module.page.context.getImageData(0, 0, cv.width, cv.height).data;
    let diffs = 0, first = "";
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
        if (!diffs) first = "(" + (i / 4 % cv.width) + "," + Math.floor(i / 4 / cv.width) + "): " +
          [got[i], got[i + 1], got[i + 2]] + " against " + [want[i], want[i + 1], want[i + 2]];
        diffs++;
      }
    }
    return { diffs, first };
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
  const r = await canvasAgainst(s.page, "/ref/" + file);
  check(!r.size, name + ": canvas " + r.size);
  check(r.diffs === 0, name + ": " + r.diffs + " pixels differ from the Linux snapshot, first at " + r.first);
}

// The canvas is `width` x `height` and the screen, captured in device pixels, shows exactly it.
async function screenIsCanvas(page, width, height) {
  const size = await page.eval("[Module.page.canvas.width, Module.page.canvas.height, document.fullscreenElement === null]");
  check(size[0] === width && size[1] === height && size[2], "canvas " + size);
  const shot = await page.send("Page.captureScreenshot", { format: "png" });
  const r = await canvasAgainst(page, "data:image/png;base64," + shot.data);
  check(!r.size, "screen " + r.size);
  check(r.diffs === 0, "the screen differs from the canvas in " + r.diffs + " pixels, first at " + r.first);
}

// Samples one pixel of the canvas on every animation frame, inside the page, with the count of
// frames the program had presented by then, until the red channel has risen from 0 and fallen
// back to 0, or `limit` frames have gone by; sets `sampled` then.
async function sampleRedRamp(page, x, y, limit) {
  await page.eval(`window.samples = []; window.sampled = false; let risen = false; (function take() {
    const d = Module.page.context.getImageData(${x}, ${y}, 1, 1).data;
    samples.push([d[0], d[1], d[2], Module.page.frames]);
    risen = risen || d[0] === 255;
    if ((risen && d[0] === 0) || samples.length >= ${limit}) sampled = true;
    else requestAnimationFrame(take);
  })(); true`);
}

// The red channel over frames must rise 0 to 255 and fall back to 0 one level a frame: no level
// skipped or shown twice. Returns the level changes per frame over the ramp.
function checkRedRamp(samples) {
  const red = samples.map((p) => p[0]);
  // The frames around a fault as red / frames presented so far: a repeated count is a frame the
  // program drew nothing in.
  const ctx = (i) => "; around it: " + samples.slice(Math.max(0, i - 4), i + 5).map((p) => p[0] + "/" + p[3]).join(" ");
  const start = red.findIndex((v) => v > 0);
  check(start > 0, "the ramp never started: " + red.slice(0, 20));
  const top = red.indexOf(255, start);
  check(top > 0, "red never reached 255");
  let i = start;
  check(red[i] === 1, "the ramp began at " + red[i] + ", not 1");
  for (; i < top; ++i) check(red[i + 1] === red[i] + 1, "frame " + (i + 1) + " shows red " + red[i + 1] + " after " + red[i] + ctx(i));
  // The bound may show for one more frame while the ramp turns.
  let j = top;
  while (red[j + 1] === 255) ++j;
  const turn = j - top;
  check(turn <= 1, "red 255 showed for " + (turn + 1) + " frames");
  const bottom = red.indexOf(0, j);
  check(bottom > 0, "red never fell back to 0");
  for (; j < bottom; ++j) check(red[j + 1] === red[j] - 1, "frame " + (j + 1) + " shows red " + red[j + 1] + " after " + red[j] + ctx(j));
  // Level changes over the frames that showed them; the frame where the ramp turns holds the
  // bound by the program's own rule, on every platform, and is no step.
  const changes = 255 + 255;
  return changes / (bottom - start + 1 - turn);
}

// Presses A and samples every animation frame until the red ramp (full) or sweep (compact) has
// risen and fallen: it must show every level, one a frame; returns the steps per frame. The
// sampling starts before the key and waits for the ramp however late the key arrives.
async function rampStepsPerFrame(program) {
  const limit = 20000;
  const s = await open(program, 640, 480);
  try {
    await idle(s.page);
    await sampleRedRamp(s.page, 639, 479, limit);
    await s.page.key(K.A);
    await waitFor(s.page, "sampled", 180000, program + "'s A ramp");
    try {
      return checkRedRamp(await s.page.eval("samples"));
    } catch (e) {
      throw new Failure(e.message + "; frame intervals at the start: " + await s.page.eval("Module.page.intervals.map(Math.round).join(' ')"));
    }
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
      const before = await s.page.eval("Module.page.frames");
      await s.page.key(K.F1);
      const t0 = Date.now();
      await sleep(300);
      // Printing one line a timer tick: part of the help is there after 300 ms, not all of it.
      const partial = await s.page.eval("Module.page.frames") - before;
      await idle(s.page);
      const took = Date.now() - t0;
      const total = await s.page.eval("Module.page.frames") - before;
      check(partial >= 2 && partial < total, "after 300 ms " + partial + " of " + total + " frames of the help were shown");
      // 18 lines, one of them empty, which shows nothing new.
      check(total >= 17, "the help came in " + total + " frames, not one a line");
      check(took >= 800, "the help was printed in " + took + " ms");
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
        const text = await s.page.eval("document.getElementById('notice').textContent");
        check(/ended/.test(text) && /Reload/.test(text), "the page says: " + text);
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
    // grows to 700 x 500.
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
    } finally { await close(s); }
  },
  async display_changes() {
    // Green, the crosshair three pixels right; then the page's screen changes its size and its
    // device-pixel ratio while the program runs. Each time the canvas covers the new viewport in
    // device pixels, the screen is the canvas, and the canvas is what the Linux build draws
    // after the same keys at that size: the lines reach the new far edges, the state is kept.
    const s = await open("ostiv23", 600, 400, 1);
    try {
      const keys = ["W", "Right", "Right", "Right"];
      await press(s, keys);
      const changes = [
        { width: 800, height: 500, scale: 2, canvas: [1600, 1000] },
        { width: 800, height: 500, scale: 1.25, canvas: [1000, 625] },
        { width: 500, height: 300, scale: 1.5, canvas: [750, 450] },
      ];
      for (const c of changes) {
        await s.page.send("Emulation.setDeviceMetricsOverride",
                          { width: c.width, height: c.height, deviceScaleFactor: c.scale, mobile: false });
        await waitFor(s.page, "Module.page.canvas.width === " + c.canvas[0] + " && Module.page.canvas.height === " + c.canvas[1],
                      10000, "the canvas at " + c.canvas.join("x"));
        await idle(s.page);
        // The page went full screen at the first key: the screen shot is the canvas all the same.
        const shot = await s.page.send("Page.captureScreenshot", { format: "png" });
        const r = await canvasAgainst(s.page, "data:image/png;base64," + shot.data);
        check(!r.size && r.diffs === 0, "the screen is not the canvas at " + c.canvas.join("x") + ": " +
              (r.size || r.diffs + " pixels differ, first at " + r.first));
        await sameAsLinux(s, keys, "display-" + c.canvas.join("x"));
      }
      const said = s.page.console.filter((l) => / is now /.test(l));
      const want = changes.map((c) => "ostiv23: display 0 is now " + c.canvas.join("x") + " at ");
      check(said.length === changes.length && said.every((l, i) => l.startsWith(want[i]) &&
            l.endsWith(", scale " + changes[i].scale)),
            "one line a change, not: " + JSON.stringify(said));
      // Keys still reach it, with the step kept.
      await press(s, ["Right"]);
      await sameAsLinux(s, [...keys, "Right"], "display-after");
    } finally { await close(s); }
  },
};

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
module.exports = { open, close, idle, press, rampStepsPerFrame };
