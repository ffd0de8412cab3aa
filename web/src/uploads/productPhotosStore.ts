// The product page's photos and video: picks with their previews and upload states, the stored ones
// with their paths. On a saved product a change (an added, replaced, moved or removed photo, the video)
// is uploaded and recorded at once; on a new product the picks and the video wait for the save, which
// uploads them first (`uploadForCreate`). Page thread only; one instance, reset with the session.
import { create } from "zustand";
import { AppError } from "../api/errors";
import { log } from "../log";
import { ProductFormIds } from "../products/formTypes";
import { registerStoreReset } from "../state/resets";
import { ProductMediaRemoteRepo, type PhotoInOrder } from "./productMediaRepo";
import { CreateProductUploads, forgetUploads, type AssetRecord, type UploadSeams, type UploadStatus } from "./productUploads";
import { MAX_PRODUCT_PHOTOS, videoRefusal } from "./uploadRules";

export interface PhotoItem {
  id: string;
  file: File | null;
  /** A picked file's preview (data address), shown until it is stored. */
  preview: string | null;
  basePath: string | null;
  blurhash: string | null;
  status: UploadStatus | null;
  progress: number;
  record: AssetRecord | null;
}

export interface ProductPhotosState {
  shopId: string | null;
  /** null for a product not saved yet. */
  itemId: string | null;
  photos: PhotoItem[];
  video: PhotoItem | null;
  busy: boolean;
}

const initial = (): ProductPhotosState => ({ shopId: null, itemId: null, photos: [], video: null, busy: false });
export const useProductPhotosStore = create<ProductPhotosState>(() => initial());
registerStoreReset(() => useProductPhotosStore.setState(initial()));

const get = () => useProductPhotosStore.getState();
const set = (p: Partial<ProductPhotosState>) => useProductPhotosStore.setState(p);
const patchPhoto = (id: string, p: Partial<PhotoItem>) => set({ photos: get().photos.map((x) => (x.id === id ? { ...x, ...p } : x)) });

let seams: UploadSeams | undefined;
/** Tests prepare files without a canvas. */
export function setPhotoSeamsForTests(s: UploadSeams | undefined): void {
  seams = s;
}

let readPreview = (file: File): Promise<string | null> =>
  new Promise((resolve) => {
    if (typeof FileReader === "undefined") return resolve(null);
    const r = new FileReader();
    r.onload = () => resolve(typeof r.result === "string" ? r.result : null);
    r.onerror = () => resolve(null);
    r.readAsDataURL(file);
  });

const str = (v: unknown) => (typeof v === "string" && v ? v : null);
const storedItem = (r: Record<string, unknown>): PhotoItem => ({
  id: String(r.id), file: null, preview: null, basePath: str(r.base_path), blurhash: str(r.blurhash), status: null, progress: 0, record: null,
});

const picked = async (file: File): Promise<PhotoItem> => ({
  id: ProductFormIds.next(), file, preview: await readPreview(file), basePath: null, blurhash: null, status: "pending", progress: 0, record: null,
});

/** Whether every photo has its stored file. */
const uploaded = (p: PhotoItem) => p.file === null || p.record !== null;

function inOrder(photos: readonly PhotoItem[]): PhotoInOrder[] {
  return photos.map((p, position) => (p.record ? { ...p.record, position } : { id: p.id, position }));
}

export type PhotoListener = (imageIds: string[]) => void;
let recordedListener: PhotoListener | null = null;

export const ProductPhotosActions = {
  /** The page opened: a saved product's stored photos and video, or none for a new one. */
  open(a: { shopId: string | null; itemId: string | null; images?: Array<Record<string, unknown>>; video?: Record<string, unknown> | null }): void {
    forgetUploads();
    set({ ...initial(), shopId: a.shopId, itemId: a.itemId, photos: (a.images ?? []).map(storedItem), video: a.video ? storedItem(a.video) : null });
  },

  /** Told the stored photo ids after each recording, so the page's "before" follows. */
  onRecorded(listener: PhotoListener | null): void {
    recordedListener = listener;
  },

  /** Adds picked files: images only, as many as free places remain. A saved product uploads them at once. */
  async addFiles(files: readonly File[]): Promise<string | null> {
    const free = MAX_PRODUCT_PHOTOS - get().photos.length;
    const chosen = files.filter((f) => f.type.startsWith("image/")).slice(0, Math.max(0, free));
    if (chosen.length === 0) return null;
    const items = await Promise.all(chosen.map(picked));
    set({ photos: [...get().photos, ...items].slice(0, MAX_PRODUCT_PHOTOS) });
    if (!get().itemId) return null;
    return ProductPhotosActions.uploadAndRecord(items.length === 1 ? "Image added successfully" : "Images added successfully");
  },

  /**
   * Puts a new file in one photo's place. The new photo gets its own id (the old one's file stays
   * with the old record), so a saved product records the list with the new id where the old stood.
   * A failed recording puts the old photo back.
   */
  async replace(id: string, file: File): Promise<string | null> {
    if (!file.type.startsWith("image/")) return null;
    const before = get().photos;
    const index = before.findIndex((p) => p.id === id);
    if (index < 0) return null;
    const item = await picked(file);
    set({ photos: get().photos.map((p) => (p.id === id ? item : p)) });
    if (!get().itemId) return null;
    try {
      return await ProductPhotosActions.uploadAndRecord("Image added successfully");
    } catch (e) {
      set({ photos: get().photos.map((p) => (p.id === item.id ? before[index]! : p)) });
      throw e;
    }
  },

  /** Moves a photo one place earlier (-1) or later (+1); a saved product records the new order. */
  async move(id: string, step: -1 | 1): Promise<string | null> {
    const before = get().photos;
    const from = before.findIndex((p) => p.id === id);
    const to = from + step;
    if (from < 0 || to < 0 || to >= before.length) return null;
    const photos = [...before];
    [photos[from], photos[to]] = [photos[to]!, photos[from]!];
    set({ photos });
    if (!get().itemId) return null;
    try {
      await ProductPhotosActions.uploadAndRecord("");
      return null;
    } catch (e) {
      log.warn("The photos' order was not recorded", e);
      set({ photos: before });
      throw new AppError("Couldn't move the image. Try again.", "DB_ERROR", e);
    }
  },

  /** A saved product's photos uploaded where new and recorded in order; the text to show. */
  async uploadAndRecord(success: string): Promise<string> {
    const { shopId, itemId } = get();
    if (!shopId || !itemId) throw new AppError("Shop or product not found", "MISSING_ARGUMENT");
    set({ busy: true });
    try {
      await ProductPhotosActions.uploadPending(shopId, itemId);
      const rows = (await ProductMediaRemoteRepo.syncImages({ shopId, itemId, images: inOrder(get().photos) })) as Array<Record<string, unknown>>;
      const byId = new Map(rows.map((r) => [String(r.id), r]));
      set({ photos: get().photos.map((p) => (byId.has(p.id) ? { ...storedItem(byId.get(p.id)!), preview: p.preview } : p)) });
      recordedListener?.(get().photos.map((p) => p.id));
      return success;
    } finally {
      set({ busy: false });
    }
  },

  /** Uploads every photo not stored yet; their records kept on the items. */
  async uploadPending(shopId: string, itemId: string): Promise<AssetRecord[]> {
    const assets = get().photos.map((p, position) => ({ id: p.id, position, type: "image" as const, file: uploaded(p) ? null : p.file }));
    const records = await CreateProductUploads.uploadQueue({
      shopId, itemId, assets, onStatus: (id, status, progress) => patchPhoto(id, { status, progress }),
    }, seams);
    for (const r of records) patchPhoto(r.id, { record: r, basePath: r.base_path ?? null, blurhash: r.blurhash ?? null, status: "completed", progress: 100 });
    return records;
  },

  /** A new product's save: the picks and the video uploaded under its id; the photos' records in form order, then the video's. */
  async uploadForCreate(shopId: string, itemId: string): Promise<AssetRecord[]> {
    if (get().photos.length > 0) await ProductPhotosActions.uploadPending(shopId, itemId);
    const photos = get().photos.flatMap((p, position) => (p.record ? [{ ...p.record, position }] : []));
    const video = await uploadStagedVideo(shopId, itemId);
    return video ? [...photos, video] : photos;
  },

  /** Removes a photo; on a saved product the rest are recorded again with positions from 0. */
  async remove(id: string): Promise<string | null> {
    const before = get().photos;
    set({ photos: before.filter((p) => p.id !== id) });
    if (!get().itemId || !before.find((p) => p.id === id)?.basePath) return null;
    try {
      return await ProductPhotosActions.uploadAndRecord("Image removed successfully");
    } catch (e) {
      log.warn("A photo was not removed", e);
      set({ photos: before });
      throw new AppError("Couldn't remove the image. Try again.", "IMAGE_REMOVE_FAILED", e);
    }
  },

  /** A failed photo sent again. */
  async retry(id: string): Promise<string | null> {
    patchPhoto(id, { status: "pending", progress: 0 });
    if (!get().itemId) return null;
    return ProductPhotosActions.uploadAndRecord("Image added successfully");
  },

  /**
   * The product's video. On a saved product it is uploaded (in parts when large) and recorded at once;
   * on a new one it waits for the save. One too large is refused before either.
   */
  async setVideo(file: File): Promise<string | null> {
    const { shopId, itemId } = get();
    const tooLarge = videoRefusal(file.size, null);
    if (tooLarge) throw tooLarge;
    const item: PhotoItem = { id: ProductFormIds.next(), file, preview: null, basePath: null, blurhash: null, status: "uploading", progress: 0, record: null };
    if (!itemId) {
      set({ video: { ...item, status: "pending" } });
      return null;
    }
    if (!shopId) throw new AppError("Shop or product not found", "MISSING_ARGUMENT");
    set({ video: item, busy: true });
    try {
      const record = await CreateProductUploads.uploadFile(shopId, itemId, { id: item.id, position: 0, type: "video", file }, (p) => set({ video: { ...item, progress: Math.round(p) } }), seams);
      const id = await ProductMediaRemoteRepo.upsertVideo({ shopId, itemId, video: record });
      set({ video: { ...item, id, status: "completed", progress: 100, record, basePath: record.base_path ?? null } });
      return "Video added successfully";
    } catch (e) {
      set({ video: { ...item, status: "failed" } });
      throw e;
    } finally {
      set({ busy: false });
    }
  },

  async removeVideo(): Promise<string | null> {
    const { shopId, itemId } = get();
    if (!itemId) {
      set({ video: null });
      return null;
    }
    if (!shopId) throw new AppError("Shop or product not found", "MISSING_ARGUMENT");
    await ProductMediaRemoteRepo.removeVideo({ shopId, itemId });
    set({ video: null });
    return "Video removed successfully";
  },
};

/** The staged video of a new product sent under its id; kept once sent, so a failed save does not send it twice. */
async function uploadStagedVideo(shopId: string, itemId: string): Promise<AssetRecord | null> {
  const staged = get().video;
  if (!staged?.file) return null;
  if (staged.record) return staged.record;
  set({ video: { ...staged, status: "uploading", progress: 0 } });
  try {
    const record = await CreateProductUploads.uploadFile(shopId, itemId, { id: staged.id, position: 0, type: "video", file: staged.file },
      (p) => set({ video: { ...staged, status: "uploading", progress: Math.round(p) } }), seams);
    set({ video: { ...staged, status: "completed", progress: 100, record, basePath: record.base_path ?? null } });
    return record;
  } catch (e) {
    set({ video: { ...staged, status: "failed" } });
    throw e;
  }
}

/** Tests read previews without a FileReader. */
export function setPreviewReaderForTests(f: (file: File) => Promise<string | null>): void {
  readPreview = f;
}
