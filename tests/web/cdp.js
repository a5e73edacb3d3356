// A small DevTools-protocol client: starts Debian's headless Chromium with the protocol on a
// pipe (no port, no WebSocket) and sends commands to it, to the browser or to one page's session.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

class Browser {
  static async launch(executable) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ostiv-chromium-"));
    const args = [
      "--headless=new", "--disable-gpu", "--remote-debugging-pipe", "--user-data-dir=" + profile,
      "--no-first-run", "--no-default-browser-check", "--disable-extensions",
      "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows", "--force-color-profile=srgb",
      "about:blank",
    ];
    // Chromium refuses to run as root inside its sandbox.
    if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
    const child = spawn(executable, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    const b = new Browser(child, profile);
    await new Promise((resolve, reject) => {
      child.once("spawn", resolve);
      child.once("error", reject);
    });
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.stderr = "";
    child.stderr.on("data", (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    let buffer = Buffer.alloc(0);
    child.stdio[4].on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
        buffer = buffer.subarray(end + 1);
        this.receive(message);
      }
    });
    child.on("exit", () => {
      for (const { reject } of this.waiting.values()) reject(new Error("chromium exited: " + this.stderr));
      this.waiting.clear();
    });
  }

  receive(m) {
    if (m.id !== undefined) {
      const w = this.waiting.get(m.id);
      if (!w) return;
      this.waiting.delete(m.id);
      if (m.error) w.reject(new Error(w.method + ": " + m.error.message));
      else w.resolve(m.result);
      return;
    }
    for (const l of this.listeners) l(m);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + "\0");
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
  }

  on(listener) { this.listeners.push(listener); }

  async newPage(width, height, scale) {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send("Page.enable");
    await page.send("Runtime.enable");
    await page.send("Emulation.setDeviceMetricsOverride",
                    { width, height, deviceScaleFactor: scale, mobile: false });
    return page;
  }

  async close() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const gone = new Promise((resolve) => this.child.once("exit", resolve));
      this.send("Browser.close").catch(() => {});
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
      await gone;
      clearTimeout(timer);
    }
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10 });
    } catch (e) {
      // A helper process may still be writing there; the folder is only a leftover in /tmp.
    }
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.console = [];
    browser.on((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Runtime.consoleAPICalled") {
        this.console.push(m.params.args.map((a) => a.value).join(" "));
      } else if (m.method === "Runtime.exceptionThrown") {
        this.console.push("exception: " + JSON.stringify(m.params.exceptionDetails.exception ||
                                                       m.params.exceptionDetails.text));
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  // Evaluates an expression (awaiting a promise) in the page and returns its value.
  async eval(expression) {
    const r = await this.send("Runtime.evaluate",
                              { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      throw new Error("in the page: " + (r.exceptionDetails.exception
        ? r.exceptionDetails.exception.description : r.exceptionDetails.text));
    }
    return r.result.value;
  }

  async goto(url) {
    const loaded = new Promise((resolve) => {
      const l = (m) => { if (m.sessionId === this.sessionId && m.method === "Page.loadEventFired") resolve(); };
      this.browser.on(l);
    });
    await this.send("Page.navigate", { url });
    await loaded;
  }

  // A key as the browser would deliver it from a keyboard: code is the key's position, key
  // what the layout makes of it, vk the Windows virtual-key code.
  async key({ vk, code, key }) {
    await this.send("Input.dispatchKeyEvent",
                    { type: "rawKeyDown", windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, code, key });
    await this.send("Input.dispatchKeyEvent",
                    { type: "keyUp", windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, code, key });
  }
}

module.exports = { Browser };
