// A campaign's products: the ones in it with their own discount, taken out a selection at a time, and
// products found by name (or all of a brand or category) added to it. Lists are read 50 at a time.
// Page thread only.
import { useCallback, useEffect, useRef, useState } from "react";
import { BrandsScreenLocalRepo } from "../catalogue/brandRepo";
import { CategoriesLocalRepo } from "../catalogue/categoryRepo";
import { isWebRuntime } from "../db/repo/conventions";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { CampaignCheckError, CampaignOfferText, checkDiscount } from "./campaignRules";
import { CampaignsRemoteRepo, type AvailableProduct, type Campaign, type CampaignItem } from "./campaignsRepo";
import { CAMPAIGN_TEXTS, campaignFailureText, countLine } from "./campaignTexts";

const PAGE = 50;

interface Props {
  shopId: string;
  campaign: Campaign;
  money: (n: number) => string;
  onClose: () => void;
}

export function CampaignItemsDialog({ shopId, campaign, money, onClose }: Props) {
  const [items, setItems] = useState<CampaignItem[]>([]);
  const [total, setTotal] = useState(0);
  const [found, setFound] = useState<AvailableProduct[]>([]);
  const [search, setSearch] = useState("");
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [groups, setGroups] = useState<{ brands: Array<{ id: string; name: string }>; categories: Array<{ id: string; name: string }> }>({ brands: [], categories: [] });
  const [own, setOwn] = useState<CampaignItem | null>(null);
  const [busy, setBusy] = useState(false);

  const loadItems = useCallback(
    (offset = 0) =>
      CampaignsRemoteRepo.items(shopId, campaign.id, { limit: PAGE, offset })
        .then((r) => (setItems((old) => (offset === 0 ? r.data : [...old, ...r.data])), setTotal(r.total)))
        .catch((e) => showToast(campaignFailureText(e), "error")),
    [shopId, campaign.id],
  );
  // Only the answer to the last search asked is shown: one typed key after another asks again, and an
  // earlier answer that comes back later would leave the list on what was typed before.
  const asked = useRef(0);
  const loadFound = useCallback(
    (text: string) => {
      const ask = ++asked.current;
      return CampaignsRemoteRepo.available(shopId, campaign.id, { search: text, limit: PAGE })
        .then((r) => ask === asked.current && setFound(r.data))
        .catch((e) => showToast(campaignFailureText(e), "error"));
    },
    [shopId, campaign.id],
  );
  useEffect(() => void loadItems(0), [loadItems]);
  useEffect(() => {
    const t = setTimeout(() => void loadFound(search), 250);
    return () => clearTimeout(t);
  }, [search, loadFound]);
  useEffect(() => {
    if (isWebRuntime()) return;
    void Promise.all([BrandsScreenLocalRepo.getBrands(shopId, 200, 0).catch(() => []), CategoriesLocalRepo.getCategoriesWithCount(shopId).catch(() => [])]).then(
      ([brands, categories]) => setGroups({ brands, categories }),
    );
  }, [shopId]);

  const after = async (work: () => Promise<string>) => {
    setBusy(true);
    try {
      showToast(await work());
      setPicked(new Set());
      setChosen(new Set());
      await Promise.all([loadItems(0), loadFound(search)]);
    } catch (e) {
      showToast(campaignFailureText(e), "error");
      // A list taken apart ahead of the answers is put back as the server has it.
      await loadItems(0);
    } finally {
      setBusy(false);
    }
  };

  const add = () => after(async () => countLine(await CampaignsRemoteRepo.add(shopId, campaign.id, [...picked]), " added to campaign"));
  const addBrand = (id: string) => after(async () => (await CampaignsRemoteRepo.addBrand(shopId, campaign.id, id), CAMPAIGN_TEXTS.brandAdded));
  const addCategory = (id: string) => after(async () => (await CampaignsRemoteRepo.addCategory(shopId, campaign.id, id), CAMPAIGN_TEXTS.categoryAdded));
  // One request per product, sent together; on a failure the list is read back as the server has it.
  const takeOut = () =>
    after(async () => {
      const ids = items.filter((i) => chosen.has(i.id)).map((i) => i.id);
      setItems((old) => old.filter((i) => !chosen.has(i.id)));
      const done = await Promise.allSettled(ids.map((id) => CampaignsRemoteRepo.takeOutOne(shopId, id)));
      const failed = done.find((d): d is PromiseRejectedResult => d.status === "rejected");
      if (failed) throw failed.reason;
      return countLine(ids.length, " removed");
    });

  const toggle = (set: Set<string>, id: string, put: (s: Set<string>) => void) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    put(next);
  };

  return (
    <Dialog
      title={`${campaign.name}: products`}
      onDismiss={onClose}
      actions={
        <Button variant="secondary" onClick={onClose}>
          Done
        </Button>
      }
    >
      <div className="campaigns-items">
        <section>
          <h3>{`In the campaign (${total})`}</h3>
          <ul className="campaigns-picklist">
            {items.map((i) => (
              <li key={i.id}>
                <label>
                  <input type="checkbox" checked={chosen.has(i.id)} onChange={() => toggle(chosen, i.id, setChosen)} />
                  <span>{i.name}</span>
                </label>
                <button type="button" className="campaigns-link" onClick={() => setOwn(i)}>
                  {i.discount_type ? CampaignOfferText.label({ discount_type: i.discount_type, discount_value: i.discount_value }, money) : "Campaign discount"}
                </button>
              </li>
            ))}
          </ul>
          {items.length < total ? (
            <Button variant="quiet" onClick={() => void loadItems(items.length)}>
              More
            </Button>
          ) : null}
          {chosen.size > 0 ? (
            <Button variant="secondary" busy={busy} onClick={() => void takeOut()}>
              {`Take out ${chosen.size}`}
            </Button>
          ) : null}
        </section>
        <section>
          <h3>Add products</h3>
          <input type="search" placeholder="Search products" value={search} onChange={(e) => setSearch(e.target.value)} aria-label="Search products" />
          <ul className="campaigns-picklist">
            {found.map((p) => (
              <li key={p.id}>
                <label>
                  <input type="checkbox" checked={picked.has(p.id)} onChange={() => toggle(picked, p.id, setPicked)} />
                  <span>{p.name}</span>
                </label>
                <small className="campaigns-muted">{money(p.price)}</small>
              </li>
            ))}
          </ul>
          <Button disabled={picked.size === 0} busy={busy} onClick={() => void add()}>
            {picked.size > 0 ? `Add ${picked.size}` : "Add"}
          </Button>
          <div className="campaigns-row">
            {groups.brands.length > 0 ? (
              <select aria-label="Add a brand" value="" onChange={(e) => e.target.value && void addBrand(e.target.value)}>
                <option value="">Add a brand…</option>
                {groups.brands.map((b) => (
                  <option key={b.id} value={b.id}>
                    {b.name}
                  </option>
                ))}
              </select>
            ) : null}
            {groups.categories.length > 0 ? (
              <select aria-label="Add a category" value="" onChange={(e) => e.target.value && void addCategory(e.target.value)}>
                <option value="">Add a category…</option>
                {groups.categories.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            ) : null}
          </div>
        </section>
      </div>
      {own ? <OwnDiscount shopId={shopId} item={own} onClose={() => setOwn(null)} onSaved={() => (setOwn(null), void loadItems(0))} /> : null}
    </Dialog>
  );
}

/** A product's own discount, or none to use the campaign's. */
function OwnDiscount({ shopId, item, onClose, onSaved }: { shopId: string; item: CampaignItem; onClose: () => void; onSaved: () => void }) {
  const [type, setType] = useState<string>(item.discount_type ?? "");
  const [value, setValue] = useState(item.discount_value != null ? String(item.discount_value) : "");
  const [failure, setFailure] = useState<string | null>(null);
  const save = async () => {
    try {
      const d = type === "" ? null : checkDiscount(type, value);
      await CampaignsRemoteRepo.setDiscount(shopId, item.id, (d?.discount_type as "percentage" | "fixed") ?? null, d?.discount_value ?? null);
      showToast(CAMPAIGN_TEXTS.itemDiscount);
      onSaved();
    } catch (e) {
      setFailure(e instanceof CampaignCheckError ? e.message : campaignFailureText(e));
    }
  };
  return (
    <Dialog
      title={item.name}
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={() => void save()}>Save</Button>
        </>
      }
    >
      <div className="campaigns-form">
        <small className="campaigns-muted">{CAMPAIGN_TEXTS.ownDiscountNote}</small>
        <select value={type} onChange={(e) => setType(e.target.value)} aria-label="Own discount">
          <option value="">Campaign discount</option>
          <option value="percentage">Percentage (%)</option>
          <option value="fixed">Fixed Amount</option>
        </select>
        {type ? <input inputMode="decimal" value={value} onChange={(e) => setValue(e.target.value)} aria-label="Own discount value" /> : null}
        {failure ? <small className="campaigns-error">{failure}</small> : null}
      </div>
    </Dialog>
  );
}
