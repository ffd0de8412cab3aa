import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { WebSocket } from "ws";
import { parseLsn } from "../src/lsn.js";
import { seedId } from "../src/seed.js";
import { startServer, type DevServer, type ServerOptions } from "../src/server.js";

export const SHOP = seedId("shop:main");
export const OWNER = seedId("user:owner");
export const CASHIER = seedId("user:cashier");

/**
 * A server on a free port with a fixed starting LSN, so positions are predictable. It runs in the
 * test's process: idle connections are kept longer than any hold of the shared event loop.
 */
export function start(opts: ServerOptions = {}): Promise<DevServer> {
  return startServer({ port: 0, lsnStart: parseLsn("0/1000")!, pingIntervalMs: 0, keepAliveMs: 10 * 60_000, ...opts });
}

/** One server for the whole test file: started before its first test, handed to `use`, closed after. */
export function serverForFile(use: (dev: DevServer) => void, opts: ServerOptions = {}): void {
  let dev: DevServer | undefined;
  before(async () => {
    dev = await start(opts);
    use(dev);
  });
  after(async () => {
    await dev?.close();
  });
}

export interface Answer {
  status: number;
  body: any;
  text: string;
  headers: Headers;
}

export async function call(dev: DevServer, path: string, init: RequestInit & { token?: string | null; json?: unknown } = {}): Promise<Answer> {
  const headers = new Headers(init.headers);
  if (init.token) headers.set("Authorization", `Bearer ${init.token}`);
  let body = init.body;
  if (init.json !== undefined) {
    headers.set("Content-Type", "application/json");
    body = JSON.stringify(init.json);
  }
  const res = await fetch(dev.url + path, { ...init, headers, body });
  const text = await res.text();
  let parsed: unknown = null;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = null;
  }
  return { status: res.status, body: parsed, text, headers: res.headers };
}

export async function control(dev: DevServer, method: string, path: string, json?: unknown): Promise<any> {
  const a = await call(dev, "/__control" + path, { method, json });
  if (a.status !== 200) throw new Error(`control ${method} ${path}: ${a.status} ${a.text}`);
  return a.body;
}

export async function signIn(dev: DevServer, body: Record<string, unknown> = {}): Promise<string> {
  return (await control(dev, "POST", "/dev-sign-in", body)).access_token;
}

export const sync = (op: string, query = "", shop = SHOP) => `/v1/shops/${shop}/sync/${op}${query}`;

export function upsert(table: string, row: Record<string, unknown>, extra: Record<string, unknown> = {}) {
  return { table, operation: "upsert", row, ...extra };
}

export async function push(dev: DevServer, token: string, mutations: unknown[], turns?: unknown[]): Promise<Answer> {
  return call(dev, sync("push"), { method: "POST", token, json: turns ? { mutations, turns } : { mutations } });
}

/** A websocket client that keeps every text frame it receives. */
export class WsClient {
  readonly frames: any[] = [];
  pings = 0;
  closed: { code: number } | null = null;
  private waiters: Array<() => void> = [];

  private constructor(readonly ws: WebSocket) {
    ws.on("message", (d) => {
      const t = d.toString();
      let v: unknown = t;
      try {
        v = JSON.parse(t);
      } catch {
        /* kept as text */
      }
      this.frames.push(v);
      this.wake();
    });
    ws.on("ping", () => {
      this.pings += 1;
      this.wake();
    });
    ws.on("close", (code) => {
      this.closed = { code };
      this.wake();
    });
  }

  private wake() {
    for (const w of this.waiters.splice(0)) w();
  }

  static open(dev: DevServer, token: string | null): Promise<WsClient> {
    const q = token === null ? "" : `?token=${encodeURIComponent(token)}`;
    const ws = new WebSocket(`${dev.url.replace("http", "ws")}/v1/realtime/ws${q}`);
    return new Promise((resolve, reject) => {
      ws.once("open", () => resolve(new WsClient(ws)));
      ws.once("unexpected-response", (_req, res) => reject(Object.assign(new Error(`HTTP ${res.statusCode}`), { status: res.statusCode })));
      ws.once("error", reject);
    });
  }

  subscribe(shopId = SHOP, lastLsn = ""): void {
    this.ws.send(JSON.stringify({ last_lsn: lastLsn, shop_id: shopId, tables: [], type: "subscribe" }));
  }

  /** Waits until the condition holds; fails after a short time. */
  async until(cond: () => boolean, what: string, ms = 2000): Promise<void> {
    const deadline = Date.now() + ms;
    while (!cond()) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`timed out waiting for ${what}; frames: ${JSON.stringify(this.frames)}`);
      await new Promise<void>((r) => {
        const t = setTimeout(r, left);
        this.waiters.push(() => {
          clearTimeout(t);
          r();
        });
      });
    }
  }

  close(): void {
    this.ws.terminate();
  }
}

// What a test file starts or makes outside its own process goes with that process, however it ends:
// the runner ends a file that ran out of time with SIGTERM, which runs no after hook.
const groups = new Set<number>();
const folders = new Set<string>();
function endLeftovers(): void {
  for (const pid of groups) {
    try {
      process.kill(-pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  groups.clear();
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  folders.clear();
}
process.on("exit", endLeftovers);
for (const [signal, code] of [["SIGINT", 130], ["SIGTERM", 143], ["SIGHUP", 129]] as const) {
  process.on(signal, () => {
    endLeftovers();
    process.exit(code);
  });
}

/** A new folder under the system's temporary one, removed when the test process ends. */
export function tempDir(prefix: string): string {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  folders.add(dir);
  return dir;
}

const MAIN = fileURLToPath(new URL("../src/main.js", import.meta.url));

/**
 * The double in a process of its own, as the command line starts it, once it says where it listens; a
 * start that fails rejects with the exit code and what it wrote to stderr. It ends with the test
 * process at the latest.
 */
export function launch(args: string[]): Promise<{ child: ChildProcess; url: string }> {
  // In a process group of its own, which is killed when the test process ends.
  const child = spawn(process.execPath, [MAIN, ...args], { stdio: ["ignore", "pipe", "pipe"], detached: true });
  const pid = child.pid!;
  groups.add(pid);
  child.once("exit", () => groups.delete(pid));
  return new Promise((resolve, reject) => {
    let out = "";
    let err = "";
    child.stdout!.on("data", (d) => {
      out += d;
      const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/m.exec(out);
      if (m) resolve({ child, url: m[1] });
    });
    child.stderr!.on("data", (d) => (err += d));
    child.on("exit", (code) => reject(Object.assign(new Error(`exited ${code}: ${err}`), { code, stderr: err })));
  });
}
