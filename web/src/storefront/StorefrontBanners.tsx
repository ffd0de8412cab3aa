// "Banners": the preview strip as buyers see it, the banner rows (drag to reorder, show or hide,
// delete) and the add area, which takes a picked or dropped picture through the banner upload (two
// WebP sizes) and records it on the store.
import { useRef, useState, type DragEvent } from "react";
import { MediaDescriptors } from "../media/descriptors";
import { mediaBase } from "../media/mediaBase";
import { UnifiedImage } from "../media/UnifiedImage";
import { showToast } from "../ui/toast";
import { BANNER_ACCEPTED_MIME, ShopBannerUpload, bannerSourceOf } from "../uploads";
import "../uploads/uploads.css";
import { STOREFRONT_TEXTS, StorefrontActions, storefrontFailureText } from "./storefrontStore";
import { DragHandle, useDragOrder } from "./dragOrder";
import { BannerRules, type StorefrontBanner } from "./storefrontRules";

export const BANNER_TEXTS = {
  preview: "Preview",
  campaign: "Campaign · auto",
  yours: "Your banners",
  campaignNote: "Campaign banners always show first while a campaign is running.",
  add: "Add banner",
  addHint: "A JPG, PNG, WebP or AVIF image, up to 15 MB",
  drop: "or drag and drop here",
  dropNow: "Drop to upload",
  drag: "Drag to reorder",
  remove: "Delete banner",
} as const;

function BannerPicture({ banner, className }: { banner: StorefrontBanner; className: string }) {
  if (banner.banner_type === "video") return <span className={`${className} storefront-banner-video`}>▶</span>;
  const d = MediaDescriptors.fromImgPath({ path: banner.banner_key, variant: "medium" }, mediaBase());
  return <UnifiedImage className={className} descriptor={d} alt={BannerRules.label(banner)} />;
}

const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer.types).includes("Files");

export function StorefrontBanners({ shopId, banners }: { shopId: string; banners: StorefrontBanner[] }) {
  const [uploads, setUploads] = useState<Record<number, number>>({});
  const [over, setOver] = useState(false);
  const nextUpload = useRef(0);
  const dragRow = useDragOrder(banners.map((b) => b.id), (ids) => void StorefrontActions.reorderBanners(shopId, ids));
  const running = Object.values(uploads);
  const strip = BannerRules.previewStrip(banners);

  const take = async (file: File | undefined) => {
    if (!file) return;
    const problem = BannerRules.fileProblem(file);
    if (problem) return showToast(problem, "error");
    const id = nextUpload.current++;
    const progress = (p: number) => setUploads((u) => ({ ...u, [id]: p }));
    progress(0);
    try {
      const done = await ShopBannerUpload.upload(shopId, bannerSourceOf(file), progress);
      await StorefrontActions.addBanner(shopId, done);
    } catch (e) {
      showToast(storefrontFailureText(e, STOREFRONT_TEXTS.bannerFailed), "error");
    } finally {
      setUploads(({ [id]: _, ...rest }) => rest);
    }
  };

  return (
    <div className="storefront-banners">
      <div className="storefront-strip" aria-label={BANNER_TEXTS.preview}>
        <strong>{BANNER_TEXTS.preview}</strong>
        <div className="storefront-strip-row">
          <span className="storefront-strip-slot storefront-strip-campaign">{BANNER_TEXTS.campaign}</span>
          {strip.length === 0 ? (
            <span className="storefront-strip-slot">{BANNER_TEXTS.yours}</span>
          ) : (
            strip.map((b) => <BannerPicture key={b.id} banner={b} className="storefront-strip-slot" />)
          )}
        </div>
        <span className="storefront-muted">{BANNER_TEXTS.campaignNote}</span>
      </div>
      <ul className="storefront-rows">
        {banners.map((b, i) => (
          <li key={b.id} className="storefront-row" {...dragRow(i)}>
            <DragHandle label={BANNER_TEXTS.drag} />
            <BannerPicture banner={b} className="storefront-banner-thumb" />
            <span className="storefront-row-main">
              <span>{BannerRules.label(b)}</span>
              <span className="storefront-muted">{BannerRules.kind(b)}</span>
            </span>
            <input
              type="checkbox"
              role="switch"
              className="storefront-switch"
              aria-label={`Show ${BannerRules.label(b)}`}
              checked={b.is_active}
              onChange={(e) => void StorefrontActions.setBannerActive(shopId, b.id, e.target.checked)}
            />
            <button type="button" className="storefront-link-button storefront-danger" onClick={() => void StorefrontActions.removeBanner(shopId, b.id)}>
              {BANNER_TEXTS.remove}
            </button>
          </li>
        ))}
      </ul>
      <label
        className={`storefront-drop ${over ? "storefront-drop-over" : ""}`}
        onDragOver={(e) => {
          if (!hasFiles(e)) return;
          e.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          if (!hasFiles(e)) return;
          e.preventDefault();
          setOver(false);
          void take(e.dataTransfer.files[0]);
        }}
      >
        {running.length > 0 ? (
          <span>{`Uploading… ${Math.max(...running)}%`}</span>
        ) : over ? (
          <span>{BANNER_TEXTS.dropNow}</span>
        ) : (
          <>
            <span>
              <strong>{BANNER_TEXTS.add}</strong>
              {" — "}
              {BANNER_TEXTS.addHint}
            </span>
            <span className="storefront-muted">{BANNER_TEXTS.drop}</span>
          </>
        )}
        <input
          type="file"
          accept={BANNER_ACCEPTED_MIME.join(",")}
          aria-label={BANNER_TEXTS.add}
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = "";
            void take(file);
          }}
        />
      </label>
    </div>
  );
}
