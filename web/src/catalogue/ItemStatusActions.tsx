// The opened product's status controls on the products screen: switching it (or one variant) off and
// on again, and the "Listed on storefront" switch of a partner shop.
import { useEffect, useState } from "react";
import { isPartner } from "../app/partnerFlag";
import type { Masks } from "../app/navigation";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { ItemStatusActions as Run, type StatusChangeHooks } from "./itemStatusActions";
import { ItemStatusRules, ITEM_STATUS_COPY as COPY, NEEDS_SETTINGS_MS } from "./itemStatusRules";
import type { ProductVariantDetail } from "./productExtrasRepo";
import type { ProductListRow } from "./productListRepo";

export interface StatusPatches {
  /** Changes the product's row in the list (and puts it back with the old values). */
  patchRow(patch: Partial<ProductListRow>): void;
  patchVariant(id: string, isActive: boolean): void;
  reload(): void;
}

/** Asked again for each product opened: a cached "yes" answers at once, a "no" is checked with the server. */
function usePartner(shopId: string, itemId: string): boolean {
  const [partner, setPartner] = useState(false);
  useEffect(() => {
    let live = true;
    isPartner(shopId).then((p) => live && setPartner(p), () => undefined);
    return () => void (live = false);
  }, [shopId, itemId]);
  return partner;
}

const hooks = (p: StatusPatches, apply: () => void, undo: () => void): StatusChangeHooks => ({
  apply, undo, reload: p.reload, say: (text, tone) => showToast(text, tone),
});

/** The product's own switch and its storefront listing. */
export function ItemStatusActions({ row, shopId, masks, patches }: { row: ProductListRow; shopId: string; masks: Masks | null; patches: StatusPatches }) {
  const partner = usePartner(shopId, row.id);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [refused, setRefused] = useState(false);
  useEffect(() => {
    if (!refused) return;
    const t = setTimeout(() => setRefused(false), NEEDS_SETTINGS_MS);
    return () => clearTimeout(t);
  }, [refused]);
  const subject = { kind: "product" as const, active: row.status === "active", hasVariants: row.variantCount > 0 };
  const action = ItemStatusRules.offered(subject, masks);
  const listed = ItemStatusRules.listedSwitch(masks, partner);
  const target = () => ({ shopId, itemId: row.id, userId: actingUserId() });
  const switchProduct = async () => {
    if (!action) return;
    setBusy(true);
    const was = row.status;
    await Run.product(target(), action, hooks(patches, () => patches.patchRow({ status: action === "deactivate" ? "archived" : "active" }), () => patches.patchRow({ status: was })));
    setBusy(false);
    setAsking(false);
  };
  const press = () => (ItemStatusRules.question(row.name, subject, action!) ? setAsking(true) : void switchProduct());
  const toggleListed = () => {
    if (listed === "refuses") return setRefused(true);
    const next = !row.isPublic;
    void Run.listed(target(), next, hooks(patches, () => patches.patchRow({ isPublic: next }), () => patches.patchRow({ isPublic: !next })));
  };
  const question = action ? ItemStatusRules.question(row.name, subject, action) : null;
  if (!action && listed === "hidden") return null;
  return (
    <section className="catalogue-status" aria-label="Status actions">
      {action ? (
        <Button variant={action === "deactivate" ? "secondary" : "primary"} busy={busy && !asking} onClick={press}>
          {action === "deactivate" ? COPY.deactivate : COPY.reactivate}
        </Button>
      ) : null}
      {listed !== "hidden" ? (
        <label className="catalogue-switch">
          <input type="checkbox" role="switch" checked={row.isPublic} aria-checked={row.isPublic} onChange={toggleListed} />
          <span>{COPY.listed}</span>
        </label>
      ) : null}
      {refused ? <p role="alert" className="catalogue-refusal">{COPY.needsSettings}</p> : null}
      {asking && question ? (
        <Dialog
          title={question.title}
          onDismiss={busy ? undefined : () => setAsking(false)}
          actions={
            <>
              <Button variant="secondary" disabled={busy} onClick={() => setAsking(false)}>{COPY.cancel}</Button>
              <Button variant="danger" busy={busy} onClick={() => void switchProduct()}>{busy ? COPY.deactivating : COPY.deactivate}</Button>
            </>
          }
        >
          {question.body.map((line) => <p key={line}>{line}</p>)}
        </Dialog>
      ) : null}
    </section>
  );
}

/** One variant's switch, beside its line in the product's panel. */
export function VariantStatusButton({ row, variant, shopId, masks, patches }: {
  row: ProductListRow;
  variant: ProductVariantDetail;
  shopId: string;
  masks: Masks | null;
  patches: StatusPatches;
}) {
  const [busy, setBusy] = useState(false);
  const action = ItemStatusRules.offered({ kind: "variant", active: variant.isActive }, masks);
  if (!action) return null;
  const press = async () => {
    setBusy(true);
    const t = { shopId, itemId: row.id, userId: actingUserId() };
    await Run.variant(t, variant.id, action, hooks(patches, () => patches.patchVariant(variant.id, action === "reactivate"), () => patches.patchVariant(variant.id, variant.isActive)));
    setBusy(false);
  };
  const words = action === "deactivate" ? COPY.deactivate : COPY.reactivate;
  return (
    <Button variant="quiet" busy={busy} aria-label={`${words} ${variant.name}`} onClick={() => void press()}>
      {words}
    </Button>
  );
}
