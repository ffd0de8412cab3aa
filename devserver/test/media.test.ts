import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import { test } from "node:test";
import { startMediaServer } from "../src/media.js";
import { tempDir } from "./helpers.js";

function get(url: string, ca?: Buffer): Promise<{ status: number; type: string; body: Buffer }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca, rejectUnauthorized: true }, (res) => {
      const parts: Buffer[] = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, type: String(res.headers["content-type"]), body: Buffer.concat(parts) }));
    });
    req.on("error", reject);
    req.end();
  });
}

test("serves renditions over https that only its own authority vouches for, and counts them", async () => {
  const dir = tempDir("media-");
  const media = await startMediaServer({ dir });
  try {
    assert.equal(readFileSync(join(dir, "media-base"), "utf8"), media.base);
    await assert.rejects(get(`${media.base}/shops/s/products/i/images/m/thumb.webp`), /self.signed|unable to (get|verify)/i);

    const ca = readFileSync(media.caFile);
    const thumb = await get(`${media.base}/shops/s/products/i/images/m/thumb.webp`, ca);
    assert.equal(thumb.status, 200);
    assert.equal(thumb.type, "image/png");
    assert.deepEqual([...thumb.body.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
    assert.equal(thumb.body.readUInt32BE(16), 40); // a thumb is a 40-pixel tile
    const other = await get(`${media.base}/shops/s/products/j/images/m/thumb.webp`, ca);
    assert.notDeepEqual(other.body, thumb.body);
    assert.equal((await get(`${media.base}/shops/s/products/i/videos/v/video.mp4`, ca)).type, "video/mp4");

    for (const path of ["/a/b/huge.webp", "/a/b/thumb.png", "/thumb.webp"]) {
      assert.equal((await get(media.base + path, ca)).status, 404, path);
    }
    const hits = JSON.parse((await get(`${media.base}/__hits`, ca)).body.toString());
    assert.deepEqual(hits, {
      "/shops/s/products/i/images/m/thumb.webp": 1,
      "/shops/s/products/j/images/m/thumb.webp": 1,
      "/shops/s/products/i/videos/v/video.mp4": 1,
    });
  } finally {
    await media.close();
  }
});
