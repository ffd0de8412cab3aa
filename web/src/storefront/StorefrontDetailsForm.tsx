// "Shop Identity": the shop's name, business category, tagline, description, store link (checked
// with the server when the field is left), WhatsApp, phone and social handles, saved together.
import { useRef, useState } from "react";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { StorefrontRemoteRepo } from "./storefrontRepo";
import { StorefrontActions, useStorefrontStore } from "./storefrontStore";
import {
  PRODUCT_SORT_ORDER_OPTIONS, SOCIAL_HANDLE_FIELDS, addressHint, detailsFormOf, formatSlug, linkNeedsCheck, linkStateText, saveBlockedByLink,
  type DetailsForm, type LinkState, type StorefrontSettings,
} from "./storefrontRules";

export function StorefrontDetailsForm({ shopId, settings }: { shopId: string; settings: StorefrontSettings }) {
  const [form, setForm] = useState<DetailsForm>(() => detailsFormOf(settings));
  const [link, setLink] = useState<LinkState>("none");
  const checkSeq = useRef(0);
  const saving = useStorefrontStore((s) => s.savingIdentity || s.savingProfile);
  const set = <K extends keyof DetailsForm>(k: K, v: DetailsForm[K]) => setForm((f) => ({ ...f, [k]: v }));

  const checkLink = async () => {
    const mine = ++checkSeq.current;
    if (!linkNeedsCheck(form.slug, settings.profile.slug)) return setLink("none");
    setLink("checking");
    try {
      const free = await StorefrontRemoteRepo.slugAvailable(shopId, formatSlug(form.slug));
      if (mine === checkSeq.current) setLink(free ? "available" : "taken");
    } catch {
      if (mine === checkSeq.current) setLink("none");
    }
  };

  const save = async () => {
    if (saveBlockedByLink(link)) return;
    const problem = await StorefrontActions.saveDetails(shopId, form);
    if (problem) return showToast(problem, "error");
    // Once saved, the field shows the link as it was stored and needs no check.
    const saved = useStorefrontStore.getState().settings?.profile.slug ?? null;
    if (saved !== null && saved === formatSlug(form.slug)) {
      set("slug", saved);
      setLink("none");
    }
  };

  const linkText = linkStateText(link);
  return (
    <form
      className="storefront-form"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <label>
        Shop name
        <input value={form.name} onChange={(e) => set("name", e.target.value)} />
      </label>
      <label>
        Business Category
        <select value={form.shopCategoryId} onChange={(e) => set("shopCategoryId", e.target.value)}>
          <option value="">Select a category</option>
          {settings.shop_categories.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        Tagline
        <input value={form.tagline} onChange={(e) => set("tagline", e.target.value)} />
      </label>
      <label>
        Description
        <textarea rows={3} value={form.description} onChange={(e) => set("description", e.target.value)} />
      </label>
      <label>
        Store URL
        <input
          value={form.slug}
          placeholder="your-store-name"
          onChange={(e) => {
            set("slug", e.target.value);
            checkSeq.current++;
            setLink("none");
          }}
          onBlur={() => void checkLink()}
        />
        <span className="storefront-muted">{addressHint(form.slug)}</span>
        {linkText ? <span className={`storefront-link-state storefront-link-${link}`}>{linkText}</span> : null}
      </label>
      <div className="storefront-form-row">
        <label>
          WhatsApp
          <input value={form.whatsapp} onChange={(e) => set("whatsapp", e.target.value)} />
        </label>
        <label>
          Phone
          <input value={form.phone} onChange={(e) => set("phone", e.target.value)} />
        </label>
      </div>
      <label>
        Product order
        <select value={form.sortOrder} onChange={(e) => set("sortOrder", e.target.value)}>
          {PRODUCT_SORT_ORDER_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      <fieldset className="storefront-handles">
        <legend>Social handles</legend>
        {SOCIAL_HANDLE_FIELDS.map(({ key, label }) => (
          <label key={key}>
            {label}
            <span className="storefront-at">
              <span aria-hidden="true">@</span>
              <input value={form.handles[key]} onChange={(e) => set("handles", { ...form.handles, [key]: e.target.value })} />
            </span>
          </label>
        ))}
      </fieldset>
      <Button type="submit" busy={saving} disabled={saveBlockedByLink(link)}>
        {saving ? "Saving…" : "Save"}
      </Button>
    </form>
  );
}
