// Writes a screenshot of a program's page in headless Chromium after some keys, for the README.
// Usage: node tests/web/screenshot.js PROGRAM OUT.png [KEY ...]   (keys as browser_test.js names them)
"use strict";
const fs = require("fs");
const { open, close, idle, press } = require("./browser_test");

(async () => {
  const [program, out, ...keys] = process.argv.slice(2);
  const s = await open(program, 1024, 768);
  try {
    await idle(s.page);
    await press(s, keys);
    const shot = await s.page.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(out, Buffer.from(shot.data, "base64"));
    console.log(out);
  } finally {
    await close(s);
  }
})().catch((e) => {
  console.error("screenshot: " + e.message);
  process.exit(1);
});
