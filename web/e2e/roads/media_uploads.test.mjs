// A product photo picked on the product page is prepared in the program (WebP made by the core, as the
// web view cannot write it), uploaded to the double's store through a signed address and recorded on
// the product; the page then shows it through the media cache, downloaded from the double's CDN.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import pngjs from "pngjs";
import { removeOnExit, waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { mediaHits } from "../lib/mediaCdn.mjs";
import { tillSql } from "../lib/native.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { ProductPage } from "../pages/ProductPage.mjs";
import { ProductPhotosPanel } from "../pages/ProductPhotosPanel.mjs";

const { PNG } = pngjs;

/** A 1600 × 1000 photo: four coloured quarters, so a resized copy is still recognisable. */
function photoFile(dir) {
  const png = new PNG({ width: 1600, height: 1000 });
  for (let y = 0; y < 1000; y++) {
    for (let x = 0; x < 1600; x++) {
      const i = (y * 1600 + x) * 4;
      const [r, g, b] = x < 800 ? (y < 500 ? [220, 60, 40] : [40, 160, 80]) : y < 500 ? [40, 90, 220] : [240, 200, 40];
      png.data.set([r, g, b, 255], i);
    }
  }
  const path = join(dir, "shelf-photo.png");
  writeFileSync(path, PNG.sync.write(png));
  return path;
}

function fetchBytes(url, ca) {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(parts) }));
    });
    req.on("error", reject);
    req.end();
  });
}

describe("media uploads", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let mediaDir;
  let till;
  before(async () => {
    mediaDir = mkdtempSync(join(tmpdir(), "brenvik-uploads-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("media_uploads", { doubleArgs: ["--media-dir", mediaDir] });
    till = await h.startProgram("till", {
      env: { BRENVIK_MEDIA_BASE: readFileSync(join(mediaDir, "media-base"), "utf8"), BRENVIK_TEST_HOOKS: "1", BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem") },
    });
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
  });
  after(async () => h?.close());

  test("a product photo uploaded on the product page appears through the media cache", async () => {
    await road().catch(async (e) => {
      await till.screenshot("failed").catch(() => {});
      throw e;
    });
  });

  async function road() {
    const base = readFileSync(join(mediaDir, "media-base"), "utf8");
    const ca = readFileSync(join(mediaDir, "ca.pem"));
    const item = await waitFor("a product in the till's database", async () =>
      (await tillSql(till, "query_local", "SELECT id, name FROM inventory WHERE deleted_at IS NULL AND has_options = 0 ORDER BY name LIMIT 1"))[0]);
    await new ProductPage(till.driver).openEdit(item.id, item.name);
    await till.screenshot("product-page");

    const photos = new ProductPhotosPanel(till.driver);
    await photos.addPhotos(photoFile(h.tmp));
    await waitForLine(till.driver, "Image added successfully", "the photo's confirmation", 60000);
    const shown = await photos.waitForPicture(1, (p) => p.src.startsWith("brenvik-media:"), "the photo from the media cache");
    await till.screenshot("photo-from-cache");

    // Recorded on the server with the prepared file's facts; the store holds a WebP of at most 1280 px.
    const rows = (await h.double.control("GET", "rows?table=product_assets")).rows.filter((r) => r.item_id === item.id && r.deleted_at == null);
    assert.equal(rows.length, 1, JSON.stringify(rows));
    const [photo] = rows;
    assert.deepEqual([photo.type, photo.position, photo.mime_type, photo.width, photo.height], ["image", 0, "image/webp", 1280, 800]);
    assert.match(photo.sha256, /^[0-9a-f]{64}$/);
    assert.ok(typeof photo.blurhash === "string" && photo.blurhash.length >= 6, photo.blurhash);
    // The tile's picture came from the CDN once, into the cache, under the photo's path.
    assert.deepEqual(await mediaHits(base, ca), { [`/${photo.base_path}/thumb.webp`]: 1 });
    assert.equal(shown.width, 1280);

    const original = await fetchBytes(`${base}/${photo.base_path}/original.webp`, ca);
    assert.equal(original.status, 200);
    assert.deepEqual([original.body.subarray(0, 4).toString(), original.body.subarray(8, 12).toString()], ["RIFF", "WEBP"]);
    assert.equal(original.body.length, photo.size_bytes);
  }
});
