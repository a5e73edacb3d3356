// The key palette in headless Firefox ESR, driven through WebDriver BiDi with touch actions: a
// two-finger tap opens it, a button acts as its key (the canvas is the Linux build's
// --snapshot), and a second two-finger tap closes it, the screen then the Linux build's to the
// pixel. Usage: node firefox_test.js   (environment: OSTIV_WEB_SITE, OSTIV23_BINARY, FIREFOX)
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { Firefox } = require("./bidi");
const { serve } = require("./server");
const { Failure, check, site, waitFor, settled, sameImage, againstCanvasAroundPalette, sameAsLinux } =
  require("./browser_test");

const firefox = process.env.FIREFOX || "/usr/bin/firefox-esr";

// One finger's tap at each of `points` ([x, y] in CSS pixels), all fingers down and up together.
function touch(ff, points) {
  return ff.send("input.performActions", {
    context: ff.context,
    actions: points.map(([x, y], i) => ({
      type: "pointer", id: "finger" + (i + 1), parameters: { pointerType: "touch" },
      actions: [{ type: "pointerMove", x: Math.round(x), y: Math.round(y) },
                { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
    })),
  });
}

async function run() {
  const refs = fs.mkdtempSync(path.join(os.tmpdir(), "ostiv-refs-"));
  const server = await serve(site, refs);
  const ff = await Firefox.launch(firefox);
  const s = { program: "ostiv23", page: ff, refs };
  try {
    await ff.send("browsingContext.setViewport",
                  { context: ff.context, viewport: { width: 390, height: 844 }, devicePixelRatio: 2 });
    await ff.send("browsingContext.navigate",
                  { context: ff.context, url: server.url + "/ostiv23.html", wait: "complete" });
    await waitFor(ff, "Module.page.frames >= 1", 30000, "the first screen");
    const size = await ff.eval("[Module.page.canvas.width, Module.page.canvas.height]");
    check(size[0] === 780 && size[1] === 1688, "the canvas is " + size + " at ratio 2");
    await settled(ff, "the start");
    await touch(ff, [[120, 300], [260, 420]]);
    await waitFor(ff, "Module.page.palette.isOpen()", 10000, "the palette after a two-finger tap");
    const [x, y] = await ff.eval(`(() => {
      const r = document.querySelector('#palette .key[data-key="Right"]').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    })()`);
    await touch(ff, [[x, y]]);
    await waitFor(ff, "Module.page.palette.sent === 1", 10000, "Right's key");
    await settled(ff, "Right");
    await sameAsLinux(s, [], "firefox-right", ["Right"]);
    const open = await againstCanvasAroundPalette(ff, (await ff.send("browsingContext.captureScreenshot", { context: ff.context })).data);
    check(open.size && open.inside > 0 && open.outside === 0, "with the palette open the screen differs from the canvas in " +
          open.inside + " pixels inside its box and " + open.outside + " outside");
    await touch(ff, [[100, 120], [250, 200]]);
    await waitFor(ff, "!Module.page.palette.isOpen()", 10000, "the palette to close after a second two-finger tap");
    await settled(ff, "the closing");
    const shot = await ff.send("browsingContext.captureScreenshot", { context: ff.context });
    // With the palette closed the screen is the canvas.
    await sameImage(ff, "data:image/png;base64," + shot.data, "firefox-closed-screen", "expected");
    await sameAsLinux(s, [], "firefox-closed", ["Right"]);
  } finally {
    await ff.close();
    await server.close();
    fs.rmSync(refs, { recursive: true, force: true });
  }
}

async function main() {
  const lacks = [];
  if (!fs.existsSync(path.join(site, "ostiv23.html"))) {
    lacks.push("the web build in " + site + " (build it with scripts/build-web.sh)");
  }
  if (!fs.existsSync(firefox)) lacks.push("Firefox at " + firefox + " (apt-get install firefox-esr)");
  if (lacks.length) {
    const ci = process.env.CI === "true" || process.env.CI === "1";
    console.error("firefox_palette: " + (ci ? "FAILED" : "skipped") + ": no " + lacks.join("; "));
    process.exit(ci ? 1 : 77);
  }
  try {
    await run();
    console.log("firefox_palette: passed");
  } catch (e) {
    console.error("firefox_palette: FAILED: " + (e instanceof Failure ? e.message : e.stack));
    process.exit(1);
  }
}

main();
