// Figures of the web build in headless Chromium, one JSON record a line for bench_table.py: page
// load to first screen against a page that only fills a canvas, each page's transfer size, and
// ramp steps per animation frame. Usage: node bench/web_bench.js [--repeat N]
"use strict";
const path = require("path");
const { Browser } = require("../tests/web/cdp");
const { serve } = require("../tests/web/server");
const { rampStepsPerFrame } = require("../tests/web/browser_test");

const site = path.resolve(process.env.OSTIV_WEB_SITE || "build/web");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const repeat = Number(process.argv[process.argv.indexOf("--repeat") + 1]) || 15;
const kTransferTarget = 3 * 1024 * 1024;
const kLoadTarget = 1.5;

const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];
const record = (r) => console.log(JSON.stringify(r));

// Milliseconds from navigation to the first drawn frame, and the bytes the page fetched.
async function load(url, expression) {
  const server = await serve(site, __dirname);
  const browser = await Browser.launch(chromium);
  try {
    const page = await browser.newPage(1920, 1080, 1);
    await page.goto(server.url + url);
    const end = Date.now() + 20000;
    let ms = null;
    while (Date.now() < end && (ms = await page.eval(expression)) === null) {
      await new Promise((r) => setTimeout(r, 10));
    }
    if (ms === null) throw new Error(url + " drew nothing");
    return { ms, bytes: server.served.reduce((sum, f) => sum + f.bytes, 0) };
  } finally {
    await browser.close();
    await server.close();
  }
}

async function main() {
  const yard = [];
  const own = { ostiv23: [], ostiv: [] };
  const bytes = {};
  for (let i = 0; i < repeat; ++i) {
    yard.push((await load("/ref/web_yardstick.html", "window.firstFrameMs ?? null")).ms);
    for (const program of Object.keys(own)) {
      const r = await load("/" + program + ".html", "window.Module && Module.page.firstFrameMs");
      own[program].push(r.ms);
      bytes[program] = r.bytes;
    }
  }
  const y = median(yard);
  for (const program of Object.keys(own)) {
    const m = median(own[program]);
    record({ figure: program + " web: page load to first screen", size: "1920x1080",
             measured: m.toFixed(1) + " ms", yardstick: y.toFixed(1) + " ms", ratio: m / y,
             target: "<= " + kLoadTarget + "x", met: m / y <= kLoadTarget });
    record({ figure: program + " web: transfer size of the page", size: "-",
             measured: (bytes[program] / 1024 / 1024).toFixed(2) + " MiB", yardstick: "-",
             ratio: null, target: "<= 3 MiB", met: bytes[program] <= kTransferTarget });
  }
  for (const program of ["ostiv23", "ostiv"]) {
    let perFrame = null;
    let error = "";
    try {
      perFrame = await rampStepsPerFrame(program);
    } catch (e) {
      error = e.message;
    }
    record({ figure: program + " web: ramp steps per animation frame", size: "640x480",
             measured: perFrame === null ? "failed: " + error : perFrame.toFixed(2),
             yardstick: "-", ratio: null, target: "1.00",
             met: perFrame !== null && Math.abs(perFrame - 1) < 0.005 });
  }
}

main().catch((e) => {
  console.error("web_bench: " + e.message);
  process.exit(1);
});
