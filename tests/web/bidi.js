// A small WebDriver BiDi client: starts Debian's headless Firefox ESR with its remote agent on a
// port it picks, and speaks the protocol over a WebSocket of its own (Debian's node has none).
"use strict";
const { spawn } = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");

// One client WebSocket over a TCP connection (RFC 6455): text messages out, masked as a client's
// must be; text messages in, fragments joined; pings answered.
class Socket {
  static connect(host, port, resource) {
    return new Promise((resolve, reject) => {
      const conn = net.connect(port, host);
      const key = crypto.randomBytes(16).toString("base64");
      let head = Buffer.alloc(0);
      const onData = (chunk) => {
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf("\r\n\r\n");
        if (end < 0) return;
        conn.off("data", onData);
        const status = head.subarray(0, head.indexOf("\r\n")).toString();
        if (!/^HTTP\/1\.1 101/.test(status)) {
          reject(new Error("the WebSocket handshake got " + status));
          conn.destroy();
          return;
        }
        resolve(new Socket(conn, head.subarray(end + 4)));
      };
      conn.on("data", onData);
      conn.once("error", reject);
      conn.write("GET " + resource + " HTTP/1.1\r\nHost: " + host + ":" + port +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                 "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    });
  }

  constructor(conn, rest) {
    this.conn = conn;
    this.buffer = Buffer.alloc(0);
    this.fragments = [];
    this.onMessage = null;
    this.onClose = null;
    conn.on("data", (chunk) => this.receive(chunk));
    conn.on("close", () => { if (this.onClose) this.onClose(); });
    conn.on("error", () => {});
    if (rest.length) setImmediate(() => this.receive(rest));
  }

  send(text) { this.frame(1, Buffer.from(text, "utf8")); }

  frame(opcode, payload) {
    const n = payload.length;
    const head = n < 126 ? Buffer.from([0x80 | opcode, 0x80 | n])
      : n < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, n >> 8, n & 255])
        : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127]), bigLength(n)]);
    const mask = crypto.randomBytes(4);
    const body = Buffer.alloc(n);
    for (let i = 0; i < n; ++i) body[i] = payload[i] ^ mask[i & 3];
    this.conn.write(Buffer.concat([head, mask, body]));
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      const b = this.buffer;
      if (b.length < 2) return;
      let n = b[1] & 127;
      let at = 2;
      if (n === 126) {
        if (b.length < 4) return;
        n = b.readUInt16BE(2);
        at = 4;
      } else if (n === 127) {
        if (b.length < 10) return;
        n = Number(b.readBigUInt64BE(2));
        at = 10;
      }
      const masked = (b[1] & 0x80) !== 0;
      const mask = masked ? b.subarray(at, at + 4) : null;
      if (masked) at += 4;
      if (b.length < at + n) return;
      const payload = Buffer.from(b.subarray(at, at + n));
      if (mask) for (let i = 0; i < n; ++i) payload[i] ^= mask[i & 3];
      this.buffer = b.subarray(at + n);
      const fin = (b[0] & 0x80) !== 0;
      const opcode = b[0] & 15;
      if (opcode === 9) {
        this.frame(10, payload);
      } else if (opcode === 8) {
        this.conn.end();
      } else if (opcode === 0 || opcode === 1) {
        this.fragments.push(payload);
        if (fin) {
          const text = Buffer.concat(this.fragments).toString("utf8");
          this.fragments = [];
          if (this.onMessage) this.onMessage(text);
        }
      }
    }
  }

  close() { this.conn.destroy(); }
}

function bigLength(n) {
  const b = Buffer.alloc(8);
  b.writeBigUInt64BE(BigInt(n));
  return b;
}

class Firefox {
  // Starts Firefox with a profile of its own; resolves once its BiDi session is open, with the
  // top-level browsing context the session uses.
  static async launch(executable) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ostiv-firefox-"));
    // No first-run pages, updates or telemetry; touch events on whatever the machine has.
    fs.writeFileSync(path.join(profile, "user.js"), [
      'user_pref("browser.shell.checkDefaultBrowser", false);',
      'user_pref("browser.startup.homepage_override.mstone", "ignore");',
      'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
      'user_pref("app.update.disabledForTesting", true);',
      'user_pref("dom.w3c_touch_events.enabled", 1);',
    ].join("\n") + "\n");
    const child = spawn(executable, ["--headless", "--no-remote", "--profile", profile,
                                     "--remote-debugging-port", "0", "about:blank"],
                        { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: "1" } });
    let stderr = "";
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("Firefox never said where its BiDi listens: " + stderr)), 60000);
      child.stderr.on("data", (d) => {
        stderr = (stderr + d).slice(-8000);
        const m = /WebDriver BiDi listening on ws:\/\/[^:]+:(\d+)/.exec(stderr);
        if (m) {
          clearTimeout(timer);
          resolve(Number(m[1]));
        }
      });
      child.once("exit", (code) => reject(new Error("Firefox exited (" + code + "): " + stderr)));
    });
    const ff = new Firefox(child, profile, await Socket.connect("127.0.0.1", port, "/session"));
    ff.stderr = () => stderr;
    await ff.send("session.new", { capabilities: {} });
    const tree = await ff.send("browsingContext.getTree", { maxDepth: 0 });
    ff.context = tree.contexts[0].context;
    return ff;
  }

  constructor(child, profile, socket) {
    this.child = child;
    this.profile = profile;
    this.socket = socket;
    this.next = 1;
    this.waiting = new Map();
    this.console = [];
    socket.onMessage = (text) => this.receive(JSON.parse(text));
    socket.onClose = () => {
      for (const w of this.waiting.values()) w.reject(new Error("the BiDi connection closed"));
      this.waiting.clear();
    };
  }

  receive(m) {
    if (m.id !== undefined && this.waiting.has(m.id)) {
      const w = this.waiting.get(m.id);
      this.waiting.delete(m.id);
      if (m.type === "error") w.reject(new Error(w.method + ": " + m.error + ": " + m.message));
      else w.resolve(m.result);
    } else if (m.method === "log.entryAdded") {
      this.console.push(m.params.text);
    }
  }

  send(method, params = {}) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
  }

  // Evaluates an expression (awaiting a promise) in the page; its value comes back through JSON.
  async eval(expression) {
    const r = await this.send("script.evaluate", {
      expression: "(async () => JSON.stringify(await (" + expression + ")))()",
      target: { context: this.context }, awaitPromise: true, resultOwnership: "none",
    });
    if (r.type !== "success") {
      throw new Error("in the page: " + (r.exceptionDetails ? r.exceptionDetails.text : JSON.stringify(r)));
    }
    const v = r.result.value;
    return v === undefined ? undefined : JSON.parse(v);
  }

  async close() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const gone = new Promise((resolve) => this.child.once("exit", resolve));
      this.send("browser.close").catch(() => {});
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 10000);
      await gone;
      clearTimeout(timer);
    }
    this.socket.close();
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10 });
    } catch (e) {
      // Left in /tmp only.
    }
  }
}

module.exports = { Firefox };
