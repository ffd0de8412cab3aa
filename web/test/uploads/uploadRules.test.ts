// The upload rules against literal tables: what each kind accepts, the sizes pictures are prepared at,
// the multipart plans of videos at the limits, the progress figures, and the retry schedule.
import { describe, expect, it } from "vitest";
import { AppError } from "../../src/api/errors";
import { compressedSize } from "../../src/uploads/compress";
import { putWithRetry } from "../../src/uploads/transfer";
import {
  BANNER_LARGE_MAX_WIDTH, BANNER_MEDIUM_MAX_WIDTH, PFP_OR_LOGO_MAX_SIDE, basePathOf, bannerProgress, blurhashSize, campaignBannerProgress,
  goesMultipart, multipartProgress, partPlan, productMediaText, rejectReason, scaledSize, videoRefusal, webpName,
} from "../../src/uploads/uploadRules";

describe("what is accepted", () => {
  it("refuses logos, profile pictures and banners by type and size", () => {
    const MB15 = 15_728_640;
    const cases: Array<[kind: "pfpOrLogo" | "banner", type: string, size: number, refusal: string | null]> = [
      ["pfpOrLogo", "image/gif", 1000, null],
      ["banner", "image/gif", 1000, "Use a JPG, PNG, WebP or AVIF image."],
      ["pfpOrLogo", "", 1000, null],
      ["banner", "", 1000, "Use a JPG, PNG, WebP or AVIF image."],
      ["pfpOrLogo", "image/svg+xml", 1000, "Use a JPG, PNG, WebP or AVIF image."],
      ["banner", "image/heic", MB15, null],
      ["banner", "image/jpeg", MB15 + 1, "That image is over 15 MB. Pick a smaller one."],
      ["pfpOrLogo", "image/png", MB15 + 1, "That image is over 15 MB. Pick a smaller one."],
    ];
    for (const [kind, type, size, refusal] of cases) expect(rejectReason(kind, type, size), `${kind} ${type} ${size}`).toBe(refusal);
  });

  it("refuses a video over 40,000,000 bytes or 30 seconds, with their codes", () => {
    expect(videoRefusal(40_000_000, 30_000)).toBeNull();
    expect(videoRefusal(40_000_000, null)).toBeNull();
    const big = videoRefusal(40_000_001, 1000)!;
    expect([big.code, big.message]).toEqual(["INVALID_VIDEO_SIZE", "Video must be less than 40MB, please try again with a smaller video."]);
    expect(videoRefusal(1000, 30_001)!.code).toBe("INVALID_VIDEO_DURATION");
  });

  it("words media failures as the product editor does", () => {
    expect(productMediaText(new AppError("Video must be less than 40MB, please try again with a smaller video.", "INVALID_VIDEO_SIZE")))
      .toBe("Video must be less than 40MB, please try again with a smaller video.");
    expect(productMediaText(new AppError("", "FAILED_TO_UPLOAD_IMAGES"))).toBe(
      "Some images failed to upload, please retry the upload by tapping the retry button on the image.",
    );
    expect(productMediaText(new AppError("", "SOMETHING_ELSE"))).toBe("The images didn't upload. Try again.");
  });
});

describe("preparation sizes", () => {
  it("scales down by the measured side, never up, each side to the nearest pixel", () => {
    const cases: Array<[w: number, h: number, limit: number, measure: "longer" | "width", out: [number, number]]> = [
      [5000, 3000, PFP_OR_LOGO_MAX_SIDE, "longer", [512, 307]],
      [300, 200, PFP_OR_LOGO_MAX_SIDE, "longer", [300, 200]],
      [3000, 5000, PFP_OR_LOGO_MAX_SIDE, "longer", [307, 512]],
      [1000, 400, BANNER_LARGE_MAX_WIDTH, "width", [1000, 400]],
      [1000, 400, BANNER_MEDIUM_MAX_WIDTH, "width", [768, 307]],
      // A tall banner is limited by its width only.
      [700, 5000, BANNER_MEDIUM_MAX_WIDTH, "width", [700, 5000]],
      [4032, 3024, 1280, "longer", [1280, 960]],
    ];
    for (const [w, h, limit, measure, out] of cases) {
      const s = scaledSize({ width: w, height: h }, limit, measure);
      expect([s.width, s.height], `${w}×${h} → ${limit} by ${measure}`).toEqual(out);
    }
  });

  it("takes the blurhash from a 32-pixel-wide copy, the height in proportion", () => {
    expect(blurhashSize({ width: 1280, height: 960 })).toEqual({ width: 32, height: 24 });
    expect(blurhashSize({ width: 1000, height: 15 })).toEqual({ width: 32, height: 1 });
    expect(blurhashSize({ width: 300, height: 1000 })).toEqual({ width: 32, height: 107 });
  });

  it("compresses a photo by quality first, then by pixels, until it is at most 1 MB", async () => {
    const tried: string[] = [];
    // A file of 0.3 bytes per pixel per tenth of quality: 1280×960 at 0.8 is 2.9 MB.
    const encode = async (s: { width: number; height: number }, q: number) => {
      tried.push(`${s.width}×${s.height}@${q}`);
      return { bytes: s.width * s.height * q * 3 };
    };
    const size = await compressedSize({ width: 4032, height: 3024 }, encode);
    expect(tried).toEqual(["1280×960@0.8", "1280×960@0.7", "1280×960@0.6", "1280×960@0.5", "1280×960@0.4", "1024×768@0.4"]);
    expect(size).toEqual({ width: 1024, height: 768 });
    // A photo that fits at once is kept at its first size.
    expect(await compressedSize({ width: 640, height: 480 }, encode)).toEqual({ width: 640, height: 480 });
  });

  it("names the stored base path and the prepared file", () => {
    expect(basePathOf("shops/s/products/i/images/a/original.webp")).toBe("shops/s/products/i/images/a");
    expect(basePathOf("shops/s/products/i/videos/v/original.mp4")).toBe("shops/s/products/i/videos/v");
    expect([webpName("IMG_1.JPG"), webpName("photo"), webpName("a.b.png")]).toEqual(["IMG_1.webp", "photo.webp", "a.b.webp"]);
  });
});

describe("multipart plans", () => {
  const MiB8 = 8_388_608;
  it("sends a video of exactly 16 MiB in one PUT and one byte more in parts; pictures never in parts", () => {
    expect(goesMultipart("video", 16_777_216)).toBe(false);
    expect(goesMultipart("video", 16_777_217)).toBe(true);
    expect(goesMultipart("image", 40_000_000)).toBe(false);
  });

  it("plans parts of 8 MiB numbered from 1, the last holding the rest", () => {
    const plan = (size: number) => partPlan(size).map((p) => [p.partNumber, p.start, p.end - p.start]);
    expect(plan(16_777_217)).toEqual([[1, 0, MiB8], [2, MiB8, MiB8], [3, 2 * MiB8, 1]]);
    expect(plan(40_000_000)).toEqual([[1, 0, MiB8], [2, MiB8, MiB8], [3, 2 * MiB8, MiB8], [4, 3 * MiB8, MiB8], [5, 4 * MiB8, 6_445_568]]);
    expect(plan(3 * MiB8)).toEqual([[1, 0, MiB8], [2, MiB8, MiB8], [3, 2 * MiB8, MiB8]]);
    expect(partPlan(10, 4).map((p) => p.end - p.start)).toEqual([4, 4, 2]);
  });

  it("reports progress to 94 at most until completed, banners in their own steps", () => {
    expect([multipartProgress(0, 100), multipartProgress(50, 100), multipartProgress(100, 100), multipartProgress(99.9, 100)]).toEqual([0, 47, 94, 94]);
    expect([bannerProgress(0, 0), bannerProgress(100, 0), bannerProgress(50, 50), bannerProgress(100, 100)]).toEqual([20, 58, 58, 95]);
    expect([campaignBannerProgress(0), campaignBannerProgress(50), campaignBannerProgress(100)]).toEqual([45, 59, 72]);
  });
});

describe("retries", () => {
  it("waits 1, 2 and 4 seconds between four attempts and throws the fourth failure", async () => {
    const waits: number[] = [];
    let attempts = 0;
    const failing = () => Promise.reject(new Error(`failure ${++attempts}`));
    await expect(putWithRetry(failing, async (ms) => void waits.push(ms))).rejects.toThrow("failure 4");
    expect([attempts, waits]).toEqual([4, [1000, 2000, 4000]]);
  });

  it("stops at the first success", async () => {
    const waits: number[] = [];
    let attempts = 0;
    const third = () => (++attempts < 3 ? Promise.reject(new Error("no")) : Promise.resolve("sent"));
    expect(await putWithRetry(third, async (ms) => void waits.push(ms))).toBe("sent");
    expect([attempts, waits]).toEqual([3, [1000, 2000]]);
  });
});
