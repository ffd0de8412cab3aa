// The product page's photos and video: the stored ones through the media cache, picks with their
// previews and progress, adding, retrying and removing. State lives in `productPhotosStore`.
import { useState, type ChangeEvent } from "react";
import { MediaDescriptors } from "../media/descriptors";
import { mediaBase } from "../media/mediaBase";
import { UnifiedImage } from "../media/UnifiedImage";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { ProductPhotosActions as P, useProductPhotosStore, type PhotoItem } from "./productPhotosStore";
import { MAX_PRODUCT_PHOTOS, productMediaText } from "./uploadRules";
import "./uploads.css";

function told(run: Promise<string | null>): void {
  run.then((text) => text && showToast(text, "info"), (e) => showToast(productMediaText(e), "error"));
}

interface PhotoProps {
  photo: PhotoItem;
  index: number;
  count: number;
  busy: boolean;
  onRemove(): void;
}

function Photo({ photo, index, count, busy, onRemove }: PhotoProps) {
  const stored = photo.basePath ? MediaDescriptors.fromImgPath({ path: photo.basePath, variant: "thumb" }, mediaBase()) : null;
  const label = `Photo ${index + 1}`;
  const name = label.toLowerCase();
  return (
    <li className="upload-photo" aria-label={label}>
      <UnifiedImage descriptor={stored} previewImagePath={stored ? null : photo.preview} blurhash={photo.blurhash} alt={label} />
      {photo.status === "uploading" ? (
        <span className="upload-bar" role="progressbar" aria-valuenow={photo.progress} aria-label={`${label} upload`}><span style={{ width: `${photo.progress}%` }} /></span>
      ) : null}
      {photo.status === "failed" ? (
        <>
          <small className="upload-failed">Didn't upload</small>
          <Button variant="secondary" onClick={() => told(P.retry(photo.id))}>Retry</Button>
        </>
      ) : null}
      {index === 0 && stored ? <small>Main photo</small> : null}
      {count > 1 ? (
        <span className="upload-photo-moves">
          <Button variant="quiet" aria-label={`Move ${name} earlier`} disabled={busy || index === 0} onClick={() => told(P.move(photo.id, -1))}>←</Button>
          <Button variant="quiet" aria-label={`Move ${name} later`} disabled={busy || index === count - 1} onClick={() => told(P.move(photo.id, 1))}>→</Button>
        </span>
      ) : null}
      {busy ? null : <Pick label="Replace" name={`Replace ${name}`} accept="image/*" quiet onFiles={([f]) => f && told(P.replace(photo.id, f))} />}
      <Button variant="quiet" aria-label={`Remove ${name}`} onClick={onRemove}>Remove</Button>
    </li>
  );
}

interface PickProps {
  label: string;
  /** The input's accessible name, when it differs from the visible label. */
  name?: string;
  accept: string;
  multiple?: boolean;
  quiet?: boolean;
  onFiles(files: File[]): void;
}

function Pick({ label, name, accept, multiple, quiet, onFiles }: PickProps) {
  const change = (e: ChangeEvent<HTMLInputElement>) => {
    const files = [...(e.target.files ?? [])];
    e.target.value = "";
    if (files.length) onFiles(files);
  };
  return (
    <label className={`ui-button ${quiet ? "ui-button-quiet" : "ui-button-secondary"} upload-pick`}>
      {label}
      <input type="file" accept={accept} multiple={multiple} aria-label={name ?? label} onChange={change} />
    </label>
  );
}

export function ProductPhotos() {
  const { photos, video, itemId, busy } = useProductPhotosStore();
  const [asking, setAsking] = useState<string | null>(null);
  const remove = (p: PhotoItem) => (itemId && p.basePath ? setAsking(p.id) : told(P.remove(p.id)));
  return (
    <div className="upload-media" aria-label="Photos and video">
      <ul className="upload-photos">
        {photos.map((p, i) => <Photo key={p.id} photo={p} index={i} count={photos.length} busy={busy} onRemove={() => remove(p)} />)}
      </ul>
      <div className="upload-media-row">
        {photos.length < MAX_PRODUCT_PHOTOS ? <Pick label="Add photos" accept="image/*" multiple onFiles={(f) => told(P.addFiles(f))} /> : null}
        <small className="product-page-hint">Up to {MAX_PRODUCT_PHOTOS} photos · the first is the main one{busy ? " · Uploading…" : ""}</small>
      </div>
      <div className="upload-media-row">
        {video?.status === "uploading" ? <span className="product-page-hint">Video uploading… {video.progress}%</span> : null}
        {video && video.status !== "uploading" ? (
          <>
            <span>{video.status === "failed" ? "The video didn't upload" : video.status === "pending" ? "Video added · uploaded when you save" : "Video added"}</span>
            {video.status !== "failed" ? <Button variant="quiet" onClick={() => told(P.removeVideo())}>Remove video</Button> : null}
          </>
        ) : null}
        {!video || video.status === "failed" ? <Pick label="Add video" accept="video/*" onFiles={([f]) => f && told(P.setVideo(f))} /> : null}
        <small className="product-page-hint">30 seconds at most</small>
      </div>
      {asking ? (
        <Dialog
          title="Remove this image?"
          onDismiss={() => setAsking(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setAsking(null)}>Cancel</Button>
              <Button variant="danger" onClick={() => (setAsking(null), told(P.remove(asking)))}>Remove</Button>
            </>
          }
        >
          <p>The image will be removed from this product.</p>
        </Dialog>
      ) : null}
    </div>
  );
}
