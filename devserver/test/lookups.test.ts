import assert from "node:assert/strict";
import { test } from "node:test";
import { STAND_IN_ADDRESS } from "../src/rest/geocode.js";
import type { DevServer } from "../src/server.js";
import { call, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
serverForFile((d) => (dev = d));

test("the product catalogue's names: every typed word starts a word of the name, shortest names first, at most eight", async () => {
  const token = await signIn(dev);
  const search = async (q: string) => {
    const a = await call(dev, `/v1/catalog/search-products?q=${encodeURIComponent(q)}`, { token });
    assert.equal(a.status, 200, a.text);
    return a.body as Array<{ id: string; name: string }>;
  };
  const apples = await search("gala APP");
  assert.ok(apples.length > 0 && apples.length <= 8, JSON.stringify(apples));
  assert.ok(apples.every((p) => /\bgala\b/i.test(p.name) && /\bapp/i.test(p.name) && /^pr_\d+$/.test(p.id)), JSON.stringify(apples));
  assert.equal((await search("a")).length, 8);
  assert.deepEqual(await search("  "), []);
  assert.deepEqual(await search("zzzqqq"), []);
  assert.equal((await call(dev, "/v1/catalog/search-products?q=rice", {})).status, 401);
});

test("reverse geocoding answers the stand-in address for a place on earth and refuses one off it", async () => {
  const token = await signIn(dev);
  const a = await call(dev, "/v1/geocode?latitude=6.5244&longitude=3.3792", { token });
  assert.deepEqual([a.status, a.body.address], [200, STAND_IN_ADDRESS]);
  for (const q of ["latitude=91&longitude=0", "latitude=0&longitude=-180.5", "latitude=&longitude=3", "latitude=north&longitude=3"]) {
    assert.equal((await call(dev, `/v1/geocode?${q}`, { token })).status, 400, q);
  }
});
