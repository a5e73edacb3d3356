// A static file server on 127.0.0.1 for the browser tests: the site folder at /, and a folder of
// reference images at /ref/.
"use strict";
const http = require("http");
const fs = require("fs");
const path = require("path");

const kTypes = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".png": "image/png", ".css": "text/css", ".svg": "image/svg+xml", ".ico": "image/vnd.microsoft.icon",
  ".txt": "text/plain; charset=utf-8",
};

// `types` overrides the content type of file name endings, as { ".wasm": "..." }; `broken`
// answers paths as a broken server would, as { "/ostiv23.wasm": 404 } or { path: "bytes" }.
// `served` lists every request answered with a file, `missed` every other.
function serve(site, refs, types = {}, broken = {}) {
  const served = [];
  const missed = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const failure = broken[url.pathname];
    if (typeof failure === "number") {
      missed.push(url.pathname);
      res.writeHead(failure);
      res.end();
      return;
    }
    if (typeof failure === "string") {
      served.push({ path: url.pathname, bytes: failure.length });
      res.writeHead(200, { "Content-Type": "application/wasm", "Cache-Control": "no-store" });
      res.end(failure);
      return;
    }
    let root = site;
    let rel = decodeURIComponent(url.pathname);
    if (rel.startsWith("/ref/")) {
      root = refs;
      rel = rel.slice(4);
    }
    if (rel.endsWith("/")) rel += "index.html";
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      missed.push(url.pathname);
      res.writeHead(404);
      res.end();
      return;
    }
    const body = fs.readFileSync(file);
    served.push({ path: url.pathname, bytes: body.length });
    const ext = path.extname(file);
    res.writeHead(200, { "Content-Type": types[ext] || kTypes[ext] || "application/octet-stream",
                         "Cache-Control": "no-store" });
    res.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: "http://127.0.0.1:" + server.address().port, served, missed,
                close: () => new Promise((r) => server.close(r)) });
    });
  });
}

module.exports = { serve };
