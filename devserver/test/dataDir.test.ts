import assert from "node:assert/strict";
import type { ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { statSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { WebSocket } from "ws";
import { seedId } from "../src/seed.js";
import { launch, tempDir } from "./helpers.js";

const SHOP = seedId("shop:main");
const OWNER = seedId("user:owner");
const ITEM = seedId("item:1");

/** The double as `scripts/run` starts it: its own process, positions from the clock, a data folder. */
const launchWith = (dataDir: string) => launch(["--port", "0", "--ping-interval-ms", "0", "--data-dir", dataDir]);

function killHard(child: ChildProcess): Promise<void> {
  const gone = new Promise<void>((r) => child.once("exit", () => r()));
  child.kill("SIGKILL");
  return gone;
}

async function call(url: string, path: string, opts: { method?: string; token?: string; json?: unknown } = {}) {
  const headers: Record<string, string> = {};
  if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
  if (opts.json !== undefined) headers["Content-Type"] = "application/json";
  const res = await fetch(url + path, { method: opts.method ?? "GET", headers, body: opts.json !== undefined ? JSON.stringify(opts.json) : undefined });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null, text };
}

/** The first frames a till gets when it subscribes from a stored position. */
function subscribeFrom(url: string, token: string, lastLsn: string): Promise<any[]> {
  const ws = new WebSocket(`${url.replace("http", "ws")}/v1/realtime/ws?token=${encodeURIComponent(token)}`);
  const frames: any[] = [];
  return new Promise((resolve, reject) => {
    ws.on("open", () => ws.send(JSON.stringify({ last_lsn: lastLsn, shop_id: SHOP, tables: [], type: "subscribe" })));
    ws.on("message", (d) => {
      frames.push(JSON.parse(d.toString()));
      if (frames.at(-1).type === "ready") {
        ws.close();
        resolve(frames);
      }
    });
    ws.on("error", reject);
  });
}

describe("a double started with a data folder", () => {
  test("keeps every acknowledged write of each kind across a kill, and its positions go on", async () => {
    const dir = join(tempDir("devserver-data-"), "shop");
    let { child, url } = await launchWith(dir);
    const shop = `/v1/shops/${SHOP}`;
    const photo = Buffer.from("RIFF....WEBPVP8 a kept photo");
    const sha = createHash("sha256").update(photo).digest("hex");
    const signPhoto = (token: string) =>
      call(url, `${shop}/uploads/sign-product-asset`, { method: "POST", token, json: { itemId: ITEM, imgId: "k1", type: "image", fileType: "image/webp", fileSize: photo.length, sha256: sha } });
    let token: string;
    let before: string;
    let after: string;
    let orderId: string;
    try {
      token = (await call(url, "/__control/dev-sign-in", { method: "POST", json: {} })).body.access_token;
      before = (await call(url, `${shop}/sync/info`, { token })).body.current_lsn;

      const sale = { id: "sale-kept", total_price: 1500, tax_amount: 100, discount: 50, deposit: 0, created_by: OWNER, sold_by: OWNER };
      const pushed = await call(url, `${shop}/sync/push`, { method: "POST", token, json: { mutations: [{ table: "sales", operation: "upsert", row: sale }] } });
      assert.deepEqual(pushed.body.results, [{ index: 0, ok: true }]);
      assert.equal((await call(url, `${shop}/staff/invites`, { method: "POST", token, json: { email: "kept@shop.test", role_id: seedId("role:cashier") } })).status, 200);
      await call(url, "/__control/legal/publish", { method: "POST", json: { type: "privacy", version: "2031-07" } });
      assert.equal((await call(url, `${shop}/wallet/early-payout`, { method: "POST", token, json: { note: "rent is due" } })).status, 201);
      orderId = (await call(url, "/__control/online-orders", { method: "POST", json: {} })).body.order.id;
      const signed = await signPhoto(token);
      assert.equal(signed.body.alreadyExists, false);
      const sent = await fetch(signed.body.signedUrl, { method: "PUT", headers: { "Content-Type": "image/webp" }, body: new Uint8Array(photo) });
      assert.equal(sent.status, 200);
      after = (await call(url, `${shop}/sync/info`, { token })).body.current_lsn;
    } finally {
      // Right after the last answer, with no chance to shut down cleanly.
      await killHard(child);
    }
    assert.equal(statSync(dir).mode & 0o777, 0o700);
    assert.equal(statSync(join(dir, "shop.sqlite")).mode & 0o777, 0o600);

    ({ child, url } = await launchWith(dir));
    try {
      // The same sign-in still works: a till that was signed in yesterday stays signed in.
      const info = await call(url, `${shop}/sync/info`, { token });
      assert.equal(info.status, 200);
      assert.equal(info.body.current_lsn, after);

      const sale = (await call(url, "/__control/rows?table=sales&id=sale-kept")).body.row;
      assert.equal(sale.grand_total, 1550);
      const invites = (await call(url, `${shop}/staff/invites?page=1&limit=15`, { token })).body.data;
      assert.deepEqual(invites.map((i: any) => i.email), ["kept@shop.test"]);
      const legal = (await call(url, "/v1/me/legal?app=pos_desktop", { token })).body.documents;
      assert.equal(legal.find((d: any) => d.type === "privacy").version, "2031-07");
      const again = await call(url, `${shop}/wallet/early-payout`, { method: "POST", token, json: {} });
      assert.deepEqual([again.status, again.body.error.message], [409, "You already asked to be paid early."]);
      assert.equal((await call(url, `${shop}/orders/${orderId}`, { token })).status, 200);
      assert.equal((await signPhoto(token)).body.alreadyExists, true);

      // A till that stored the position from before the writes gets just those writes, not the shop.
      const delta = (await call(url, `${shop}/sync/delta?from_lsn=${encodeURIComponent(before)}`, { token })).body.events;
      assert.ok(delta.length > 0);
      assert.ok(!delta.some((e: any) => e.event === "REFRESH"), "a known position is answered from the log");
      assert.ok(delta.some((e: any) => e.table === "sales" && e.row.id === "sale-kept"));
      const caughtUp = (await call(url, `${shop}/sync/delta?from_lsn=${encodeURIComponent(after)}`, { token })).body;
      assert.deepEqual([caughtUp.events, caughtUp.has_more], [[], false]);
      const frames = await subscribeFrom(url, token, after);
      assert.deepEqual(frames.map((f) => f.type), ["ready"]);

      // New writes count on from where the last run stopped.
      const next = { id: "sale-next", total_price: 200, tax_amount: 0, discount: 0, deposit: 0, created_by: OWNER, sold_by: OWNER };
      await call(url, `${shop}/sync/push`, { method: "POST", token, json: { mutations: [{ table: "sales", operation: "upsert", row: next }] } });
      const newer = (await call(url, `${shop}/sync/delta?from_lsn=${encodeURIComponent(after)}`, { token })).body.events;
      assert.deepEqual(newer.map((e: any) => [e.table, e.row.id]), [["sales", "sale-next"]]);
    } finally {
      await killHard(child);
    }
  });

  test("a new folder starts from the seed, and a reset of a kept double takes the kept books back to it", async () => {
    const dir = tempDir("devserver-data-");
    let { child, url } = await launchWith(dir);
    try {
      const token = (await call(url, "/__control/dev-sign-in", { method: "POST", json: {} })).body.access_token;
      const shop = `/v1/shops/${SHOP}`;
      assert.equal((await call(url, `${shop}/sync/info`, { token })).body.tables.find((t: any) => t.name === "inventory").row_count, 300);
      await call(url, `${shop}/staff/invites`, { method: "POST", token, json: { email: "gone@shop.test", role_id: seedId("role:cashier") } });
      await call(url, "/__control/reset", { method: "POST", json: {} });
      await killHard(child);
      ({ child, url } = await launchWith(dir));
      const again = (await call(url, "/__control/dev-sign-in", { method: "POST", json: {} })).body.access_token;
      assert.deepEqual((await call(url, `${shop}/staff/invites?page=1&limit=15`, { token: again })).body.data, []);
    } finally {
      await killHard(child);
    }
  });
});
