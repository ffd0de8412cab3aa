// The shop form: a new shop (made on the server, seeded here, then opened) or the current shop's edit.
import { useEffect, useRef, useState } from "react";
import { AppError, PlainError } from "../api/errors";
import { PageReload } from "../app/pageReload";
import { useShopStore } from "../identity/shopStore";
import { isDesktop, type Row } from "../native/bridge";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { PfpOrLogoUploads, SHOP_LOGO_SIZES_READY_MS, useUpload } from "../uploads";
import { APP_BRAND } from "./brand";
import { newShopCurrency } from "./countryCurrency";
import { switchToShop } from "./selectShop";
import { addressHere, GeocodeFailure, GEOCODE_COPY } from "./shopGeocode";
import { SHOP_FORM_COPY, checkShopForm, emptyShopForm, shopFormFrom, type ShopField, type ShopFormValues } from "./shopFormRules";
import { ShopsRepo } from "./shopsRepo";
import { ShopSwitcherActions, useShopSwitcherStore } from "./shopsStore";

const RELOAD_AFTER_CREATE_MS = 1500;

const FIELDS: Array<{ field: ShopField; label: string; type?: string; multiline?: boolean }> = [
  { field: "description", label: "Description", multiline: true },
  { field: "phone", label: "Phone", type: "tel" },
  { field: "email", label: "Email", type: "email" },
  { field: "address", label: "Address" },
  { field: "city", label: "City" },
  { field: "state", label: "State" },
  { field: "country", label: "Country" },
  { field: "zip_code", label: "Zip code" },
];

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Makes a new shop on the server, seeds it here and opens it: the sheet and form close, and the page
 * loads again on it shortly after the toast.
 */
export async function openNewShop(o: { values: ShopFormValues; user: { id: string; email?: string | null } | null; shopId: string; logoKey: string | null }): Promise<void> {
  // The desktop's page policy keeps the IP look-up from answering, so the default country applies.
  const currency = await newShopCurrency(null);
  const row = await ShopsRepo.create({ values: o.values, userId: o.user?.id ?? "", userEmail: o.user?.email ?? null, currency, shopId: o.shopId, logoKey: o.logoKey });
  // Due before the switch: the device gate would otherwise ask the owner about this computer on the
  // page that is about to go, and an answer given as it goes is lost with it.
  PageReload.markDue();
  try {
    await switchToShop(row);
  } catch (e) {
    PageReload.cancel();
    throw e;
  }
  showToast(SHOP_FORM_COPY.created);
  ShopSwitcherActions.closeForm();
  ShopSwitcherActions.close();
  setTimeout(() => window.location.reload(), RELOAD_AFTER_CREATE_MS);
}

/** What a failed creation tells the person. */
export function shopCreateFailure(e: unknown): string {
  return e instanceof AppError || (e instanceof Error && e.message.startsWith("Error creating shop")) ? PlainError.own(e, SHOP_FORM_COPY.failed) : PlainError.say(e, SHOP_FORM_COPY.failed);
}

export function ShopFormHost() {
  const form = useShopSwitcherStore((s) => s.form);
  if (form === "closed") return null;
  return <ShopFormDialog mode={form} />;
}

function ShopFormDialog({ mode }: { mode: "create" | "edit" }) {
  const current = useShopStore((s) => s.shop);
  const user = useAuthStore((s) => s.session?.user ?? null);
  const editing = mode === "edit" && current ? current : null;
  const [shopId] = useState(() => (editing ? String(editing.id) : crypto.randomUUID()));
  const [values, setValues] = useState<ShopFormValues>(() => (editing ? shopFormFrom(editing) : emptyShopForm()));
  const [errors, setErrors] = useState<Partial<Record<ShopField, string>>>({});
  const [saving, setSaving] = useState(false);
  const [locating, setLocating] = useState(false);
  const [logoFile, setLogoFile] = useState<File | null>(null);
  const [logoPreview, setLogoPreview] = useState<string | null>(null);
  const logoDoneAt = useRef<number | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const upload = useUpload((file, onProgress) => PfpOrLogoUploads.stageBrowserImage({ table: "shops", id: shopId, file, onProgress }));

  useEffect(() => { if (upload.status === "done") logoDoneAt.current = Date.now(); }, [upload.status]);

  const close = () => ShopSwitcherActions.closeForm();
  const set = (f: ShopField, v: string) => {
    setValues((old) => ({ ...old, [f]: v }));
    if (errors[f]) setErrors((old) => ({ ...old, [f]: undefined }));
  };

  const pickLogo = (file: File | undefined) => {
    if (!file) return;
    setLogoFile(file);
    // A data: address: the page policy lets pictures come from data:, not from blob:.
    const reader = new FileReader();
    reader.onload = () => setLogoPreview(typeof reader.result === "string" ? reader.result : null);
    reader.readAsDataURL(file);
    logoDoneAt.current = null;
    void upload.start(file);
  };
  const removeLogo = () => {
    upload.reset();
    setLogoFile(null);
    setLogoPreview(null);
    logoDoneAt.current = null;
  };

  const fillFromLocation = async () => {
    setLocating(true);
    try {
      set("address", await addressHere());
    } catch (e) {
      showToast(e instanceof GeocodeFailure ? e.message : GEOCODE_COPY.lookupFailed, "error");
    } finally {
      setLocating(false);
    }
  };

  // A logo's smaller sizes are made shortly after its upload: applying it sooner shows none.
  const logoSettled = async () => {
    if (logoDoneAt.current === null) return;
    const left = SHOP_LOGO_SIZES_READY_MS - (Date.now() - logoDoneAt.current);
    if (left > 0) await wait(left);
  };

  const submit = async () => {
    if (upload.status === "uploading") return showToast(SHOP_FORM_COPY.waitForLogo, "error");
    const found = checkShopForm(values);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setSaving(true);
    const logoKey = upload.status === "done" ? upload.result : null;
    try {
      await logoSettled();
      if (editing) {
        await ShopsRepo.update(shopId, user?.id ?? "", values);
        if (logoKey) await PfpOrLogoUploads.confirm({ table: "shops", id: shopId, key: logoKey });
        const row: Row = { ...editing, ...Object.fromEntries(Object.entries(values).map(([k, v]) => [k, v.trim()])), ...(logoKey ? { logo_key: logoKey } : {}) };
        useShopStore.getState().setShop(row);
        showToast(SHOP_FORM_COPY.updated);
        close();
        void ShopSwitcherActions.reload(true);
        return;
      }
      await openNewShop({ values, user, shopId, logoKey });
    } catch (e) {
      showToast(shopCreateFailure(e), "error");
    } finally {
      setSaving(false);
    }
  };

  const logoLabel = upload.status === "uploading" ? SHOP_FORM_COPY.uploading : logoFile || editing?.logo_key ? SHOP_FORM_COPY.replaceLogo : SHOP_FORM_COPY.uploadLogo;
  return (
    <Dialog
      title={editing ? SHOP_FORM_COPY.editTitle : SHOP_FORM_COPY.newTitle}
      onDismiss={saving ? undefined : close}
      ignoreOutsideClick
      actions={
        <>
          <Button variant="secondary" disabled={saving} onClick={close}>Cancel</Button>
          <Button busy={saving} onClick={() => void submit()}>
            {saving ? SHOP_FORM_COPY.saving : editing ? SHOP_FORM_COPY.save : APP_BRAND.shop.createButton}
          </Button>
        </>
      }
    >
      <form className="shops-form" onSubmit={(e) => { e.preventDefault(); void submit(); }} noValidate>
        <p className="shops-muted">{editing ? SHOP_FORM_COPY.editNote : SHOP_FORM_COPY.createNote}</p>
        <div className="shops-logo-field">
          <span className="shops-logo shops-logo-large" aria-hidden="true">
            {logoPreview ? <img src={logoPreview} alt="" /> : (values.name.trim()[0] ?? "?").toUpperCase()}
          </span>
          <input ref={fileInput} type="file" accept="image/png,image/jpeg,image/webp" hidden aria-label="Logo file" onChange={(e) => pickLogo(e.target.files?.[0])} />
          <Button variant="secondary" busy={upload.status === "uploading"} onClick={() => fileInput.current?.click()}>{logoLabel}</Button>
          {upload.status === "failed" ? (
            <span className="shops-error" role="alert">
              {SHOP_FORM_COPY.logoFailed}{" "}
              <Button variant="quiet" onClick={() => logoFile && void upload.start(logoFile)}>{SHOP_FORM_COPY.retry}</Button>
              <Button variant="quiet" onClick={removeLogo}>{SHOP_FORM_COPY.remove}</Button>
            </span>
          ) : null}
        </div>
        <label className="shops-field">
          <span>{APP_BRAND.shop.nameLabel}</span>
          <input value={values.name} placeholder={APP_BRAND.shop.namePlaceholder} onChange={(e) => set("name", e.target.value)} aria-invalid={errors.name ? true : undefined} autoFocus />
          {errors.name ? <span className="shops-error">{errors.name}</span> : null}
        </label>
        <div className="shops-form-grid">
          {FIELDS.map(({ field, label, type, multiline }) => (
            <label key={field} className={multiline || field === "address" ? "shops-field shops-field-wide" : "shops-field"}>
              <span>{label}</span>
              {multiline ? (
                <textarea rows={2} value={values[field]} onChange={(e) => set(field, e.target.value)} aria-invalid={errors[field] ? true : undefined} />
              ) : (
                <input type={type ?? "text"} value={values[field]} onChange={(e) => set(field, e.target.value)} aria-invalid={errors[field] ? true : undefined} />
              )}
              {field === "address" && isDesktop() ? (
                <Button variant="quiet" busy={locating} onClick={() => void fillFromLocation()}>{locating ? SHOP_FORM_COPY.locating : SHOP_FORM_COPY.useLocation}</Button>
              ) : null}
              {errors[field] ? <span className="shops-error">{errors[field]}</span> : null}
            </label>
          ))}
        </div>
      </form>
    </Dialog>
  );
}
