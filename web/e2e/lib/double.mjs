// The backend double on a free loopback port, and its control calls.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { startChild, waitFor } from "./children.mjs";

export class BackendDouble {
  /** @param {string} base  @param {import("./children.mjs").Child} child */
  constructor(base, child) {
    this.base = base;
    this.child = child;
  }

  /** Starts devserver/dist/main.js (built by the setup) with `args` after `--port 0`. */
  static async start(root, tmp, args = []) {
    const output = join(tmp, "devserver.log");
    const child = startChild(process.execPath, [join(root, "devserver/dist/main.js"), "--port", "0", "--ping-interval-ms", "0", ...args], {
      output,
    });
    try {
      const base = await waitFor(
        "the backend double to listen",
        async () => {
          const text = readFileSync(output, "utf8");
          if (child.ended) throw new Error(`the backend double ended: ${text}`);
          return /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(text)?.[1];
        },
        15000,
      );
      return new BackendDouble(base, child);
    } catch (e) {
      await child.stop();
      throw e;
    }
  }

  /** A control call (plain JSON under /__control/); throws on an error status. */
  async control(method, path, body) {
    const res = await fetch(`${this.base}/__control/${path}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} /__control/${path} answered ${res.status}: ${text}`);
    return text ? JSON.parse(text) : null;
  }

  /** A bearer token for a seeded person (default: the demo shop's owner), as the control call answers it. */
  signIn(who = {}) {
    return this.control("POST", "dev-sign-in", who);
  }

  /** Makes the double misbehave (see devserver/README.md, "Faults"); returns the fault's id. */
  async fault(spec) {
    return (await this.control("POST", "faults", spec)).id;
  }

  /**
   * Holds the requests `spec` matches (route, method, path, times: see devserver/README.md) unanswered
   * until `release()`, so that what shows while they are out stays until the road has seen it, however
   * long a busy machine takes to get there. `waitUntilHeld(n)` waits until n of them are held.
   */
  async hold(spec) {
    const id = await this.fault({ ...spec, kind: "hold" });
    const hits = async () => (await this.control("GET", "faults")).faults.find((f) => f.id === id)?.hits ?? 0;
    return {
      id,
      waitUntilHeld: (n = 1, timeoutMs = 120000) => waitFor(`${n} ${spec.route} request(s) held by the double`, async () => (await hits()) >= n, timeoutMs),
      release: () => this.control("DELETE", `faults/${id}`).catch((e) => {
        // Released already, by clearFaults or a reset.
        if (!/answered 404/.test(String(e))) throw e;
      }),
    };
  }

  /** Ends every fault, releasing requests that hang or are held. */
  clearFaults() {
    return this.control("DELETE", "faults");
  }

  /** The double's row `id` of `table` as it stores it now, or null. */
  async row(table, id) {
    const res = await fetch(`${this.base}/__control/rows?table=${encodeURIComponent(table)}&id=${encodeURIComponent(id)}`);
    if (res.status === 404) return null;
    if (!res.ok) throw new Error(`GET rows ${table} ${id} answered ${res.status}`);
    return (await res.json()).row;
  }

  /** Waits until the double holds row `id` of `table` and `check(row)` holds; returns the row. */
  async waitForRow(table, id, check = () => true, timeoutMs = 30000) {
    let last = null;
    try {
      return await waitFor(`${table} ${id} on the double`, async () => {
        last = await this.row(table, id);
        return last && check(last) ? last : null;
      }, timeoutMs);
    } catch (e) {
      throw new Error(`${e instanceof Error ? e.message : e}; it holds ${JSON.stringify(last)}`);
    }
  }

  /** A change made on the server's side (another till, the back office); answers its events. */
  change(table, row, shopId) {
    return this.control("POST", "changes", { shop_id: shopId, changes: [{ table, row }] });
  }

  stop() {
    return this.child.stop();
  }
}
