// The offline PIN check's cost inside WebKitGTK, the engine of the program's web view: one
// PBKDF2-SHA-256 hash at the stored round count beside one SHA-256 digest measured in the same page.
// Debian's MiniBrowser is driven through WebKitWebDriver, on a page served from loopback (WebCrypto
// needs a secure context). Run under a display: xvfb-run -a node bench/pinHash.webkit.mjs
import { createServer } from "node:http";
import { createServer as netServer } from "node:net";
import { spawn } from "node:child_process";
import webdriver from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";

const ROUNDS = Number(process.env.PIN_HASH_ROUNDS ?? 600_000);
const RUNS = Number(process.env.PIN_HASH_RUNS ?? 15);
const BROWSER = process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

const freePort = () =>
  new Promise((resolve) => {
    const s = netServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

const page = createServer((_req, res) => {
  res.writeHead(200, { "Content-Type": "text/html" });
  res.end("<!doctype html><title>pin hash</title>");
}).listen(0, "127.0.0.1");
await new Promise((r) => page.once("listening", r));

const port = await freePort();
const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=local"], { stdio: "ignore" });
const url = `http://127.0.0.1:${port}`;
for (let i = 0; i < 150; i++) {
  if (await fetch(`${url}/status`).then((r) => r.ok, () => false)) break;
  await new Promise((r) => setTimeout(r, 100));
}

const caps = new webdriver.Capabilities();
caps.set("webkitgtk:browserOptions", { binary: BROWSER, args: ["--automation"] });
const driver = webdriver.WebDriver.createSession(new http.Executor(new http.HttpClient(url)), caps);
try {
  await driver.get(`http://127.0.0.1:${page.address().port}/`);
  await driver.manage().setTimeouts({ script: 600_000 });
  const out = await driver.executeAsyncScript(
    `const [rounds, runs, done] = arguments;
     (async () => {
       const enc = new TextEncoder();
       const salt = enc.encode("00112233445566778899aabbccddeeff");
       const check = [], digest = [];
       for (let i = 0; i < runs; i++) {
         let t = performance.now();
         await crypto.subtle.digest("SHA-256", enc.encode("00112233445566778899aabbccddeeff2580"));
         digest.push(performance.now() - t);
         t = performance.now();
         const key = await crypto.subtle.importKey("raw", enc.encode("2580"), "PBKDF2", false, ["deriveBits"]);
         await crypto.subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt, iterations: rounds }, key, 256);
         check.push(performance.now() - t);
       }
       done({ check, digest, agent: navigator.userAgent });
     })().catch((e) => done({ error: String(e) }));`,
    ROUNDS,
    RUNS,
  );
  if (out.error) throw new Error(out.error);
  const q = (xs, f) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(f * xs.length))];
  const m = q(out.check, 0.5);
  const b = q(out.digest, 0.5);
  console.log(`${out.agent}`);
  console.log(
    `offline PIN check in WebKit, ${ROUNDS} rounds, ${RUNS} runs: median ${m.toFixed(1)} ms, p95 ${q(out.check, 0.95).toFixed(1)} ms; ` +
      `one SHA-256 digest median ${b.toFixed(3)} ms, p95 ${q(out.digest, 0.95).toFixed(3)} ms; check/digest ${(m / Math.max(b, 0.001)).toFixed(0)}x; ` +
      `limit 500 ms: ${q(out.check, 0.95) < 500 ? "within" : "OVER"}`,
  );
} finally {
  await driver.quit().catch(() => {});
  driverProcess.kill();
  page.close();
}
