// Media uploads: what other screens use. Preparation and signed transfers for logos, profile
// pictures, banners and a product's photos and video; the product page's photo control; and the hook
// a screen hosts one upload with.
export { useUpload, type UploadRun, type UploadState } from "./useUpload";
export { ShopBannerUpload, bannerSourceOf, uploadBanner, type BannerSource } from "./bannerUpload";
export { PfpOrLogoUploads, type PfpOrLogoArgs } from "./pfpOrLogo";
export { CreateProductUploads, type AssetRecord, type MediaEntry, type UploadStatus } from "./productUploads";
export { ProductMediaRemoteRepo } from "./productMediaRepo";
export { ProductPhotos } from "./ProductPhotos";
export { ProductPhotosActions, useProductPhotosStore } from "./productPhotosStore";
export { putWithRetry } from "./transfer";
export {
  BANNER_ACCEPTED_MIME, BANNER_MAX_INPUT_BYTES, SHOP_LOGO_SIZES_READY_MS, VIDEO_MAX_BYTES, productMediaText, rejectReason,
} from "./uploadRules";
