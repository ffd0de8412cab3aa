// Product pictures come from the double's media CDN over https (trusted only through the program's
// test setting), are downloaded once into the media cache and then shown from the media scheme; the
// "Storage" screen counts them and clears them.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { removeOnExit } from "../lib/children.mjs";
import { lineOnScreen } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { StoragePage } from "../pages/StoragePage.mjs";
import { mediaHits } from "../lib/mediaCdn.mjs";

const PICTURE = "shops/demo/products/p1/images/m1";

// Runs in the page: asks the media cache for a picture as the views do and, when it is not cached
// yet, waits for "media-cached"; then shows the local address in an <img> and tells what loaded.
const SHOW_FROM_CACHE = `
  const [path, variant, remoteUrl, done] = arguments;
  const b = window.__BRENVIK__;
  const key = path + ":" + variant;
  const show = (status, src) => {
    const img = document.createElement("img");
    img.onload = () => done({ status, src, width: img.naturalWidth });
    img.onerror = () => done({ status, src, error: "did not load" });
    img.src = src;
    document.body.appendChild(img);
  };
  b.listen("media-cached", (m) => { if (m.payload.key === key) show("cached", m.payload.localUrl); })
    .then(() => b.invoke("resolve_media", { req: { normalizedPath: path, variant, mediaType: "image", remoteUrl } }))
    .then((r) => { if (r.localPath) show(r.status, r.localPath); })
    .catch((e) => done({ error: String(e) }));
`;

// Runs in the page: caches a video, reads the cached file through the media scheme with fetch and
// hands it to a <video> as a blob: address, as the video view does; tells what the policy refused.
const VIDEO_AS_BLOB = `
  const [path, remoteUrl, done] = arguments;
  const b = window.__BRENVIK__;
  const refused = [];
  document.addEventListener("securitypolicyviolation", (e) => refused.push(e.violatedDirective + " " + e.blockedURI));
  const play = async (src) => {
    const blob = await (await fetch(src)).blob();
    const video = document.createElement("video");
    video.src = URL.createObjectURL(blob);
    document.body.appendChild(video);
    setTimeout(() => done({ src, size: blob.size, refused }), 1000);
  };
  b.listen("media-cached", (m) => { if (m.payload.key === path + ":video") play(m.payload.localUrl).catch((e) => done({ error: String(e) })); })
    .then(() => b.invoke("resolve_media", { req: { normalizedPath: path, variant: "video", mediaType: "video", remoteUrl } }))
    .catch((e) => done({ error: String(e) }));
`;

describe("media cache", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let mediaDir;
  /** The till that cached the two pictures; the storage screen reads its cache. */
  let till;
  before(async () => {
    mediaDir = mkdtempSync(join(tmpdir(), "brenvik-media-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("media_cache", { doubleArgs: ["--media-dir", mediaDir] });
  });
  after(async () => h?.close());

  test("a product picture appears from the media cache after one download", async () => {
    const base = readFileSync(join(mediaDir, "media-base"), "utf8");
    const ca = readFileSync(join(mediaDir, "ca.pem"));
    till = await h.startProgram("till", {
      env: { BRENVIK_MEDIA_BASE: base, BRENVIK_TEST_HOOKS: "1", BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem") },
    });
    const d = till.driver;
    await d.manage().setTimeouts({ script: 30000 });
    const show = (variant) =>
      d.executeAsyncScript(SHOW_FROM_CACHE, PICTURE, variant, `${base}/${PICTURE}/${variant}.webp`);

    const first = await show("medium");
    assert.equal(first.status, "cached", JSON.stringify(first));
    assert.match(first.src, /^brenvik-media:/);
    assert.equal(first.width, 240);

    // Shown again (another view, the same key): straight from the cache, no second download.
    const again = await show("medium");
    assert.deepEqual([again.status, again.src, again.width], ["hit", first.src, 240]);
    // Another variant of the same picture is another download.
    const thumb = await show("thumb");
    assert.equal(thumb.width, 40, JSON.stringify(thumb));
    await till.screenshot("pictures-from-cache");

    assert.deepEqual(await mediaHits(base, ca), {
      [`/${PICTURE}/medium.webp`]: 1,
      [`/${PICTURE}/thumb.webp`]: 1,
    });
  });

  test("the Storage screen counts the cached pictures and clears them", async () => {
    await signInThroughDouble(till, h.double);
    const page = await new StoragePage(till.driver).open();
    const images = await page.waitForFiles("Images", 2);
    assert.match(images[1], /^\d+\.\d KB \/ 250\.0 MB$/, JSON.stringify(images));
    assert.deepEqual((await page.usage("Videos")).slice(1), ["0.0 KB / 500.0 MB", "0 files"]);
    assert.equal(await lineOnScreen(till.driver, /^Cache Healthy$/), "Cache Healthy");
    await till.screenshot("storage");

    await page.clear("Clear Image Cache", /^Clear all cached images\?$/, /^Image cache cleared$/);
    assert.deepEqual((await page.waitForFiles("Images", 0)).slice(1), ["0.0 KB / 250.0 MB", "0 files"]);
    await till.screenshot("storage-cleared");
  });

  test("a cached video is read through the media scheme and handed to the player as a blob: address", async () => {
    const base = readFileSync(join(mediaDir, "media-base"), "utf8");
    const till = await h.startProgram("video", {
      env: { BRENVIK_MEDIA_BASE: base, BRENVIK_TEST_HOOKS: "1", BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem") },
    });
    const d = till.driver;
    await d.manage().setTimeouts({ script: 30000 });
    const path = "shops/demo/products/p1/videos/v1";
    const got = await d.executeAsyncScript(VIDEO_AS_BLOB, path, `${base}/${path}/video.mp4`);
    assert.match(got.src ?? "", /^brenvik-media:.*\.mp4/, JSON.stringify(got));
    assert.equal(got.size, 19 * 64); // the double's fixed body, whole
    assert.deepEqual(got.refused, []);
  });
});
