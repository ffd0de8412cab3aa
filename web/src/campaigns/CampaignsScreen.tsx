// The "Campaigns" section: the shop's campaigns with their status as of now and the actions that
// status offers, the campaign form, and a campaign's products. Everything goes through the server;
// the list is read again after each change and keeps the pages already shown. Page thread only.
import { useCallback, useEffect, useState } from "react";
import { PERMISSIONS } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { UnifiedImage } from "../media/UnifiedImage";
import { Helpers } from "../selling/money";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { bannerDescriptor } from "./campaignBanner";
import { CampaignEditor } from "./CampaignEditor";
import { CampaignItemsDialog } from "./CampaignItemsDialog";
import {
  CAMPAIGN_ACTION_LABELS,
  CAMPAIGN_ACTION_STATUS,
  CAMPAIGN_STATUS_LABELS,
  CampaignOfferText,
  CampaignPages,
  CampaignStatusRules,
  type CampaignAction,
} from "./campaignRules";
import { CampaignsRemoteRepo, type Campaign } from "./campaignsRepo";
import { CAMPAIGN_TEXTS, campaignFailureText } from "./campaignTexts";
import "./campaigns.css";

const when = (iso: string) => new Date(iso).toLocaleString("en-NG", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" });

export function CampaignsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  return (
    <main className="screen campaigns-screen" data-page="Campaigns">
      {shopId ? <CampaignsView shopId={shopId} /> : <h1>{CAMPAIGN_TEXTS.title}</h1>}
    </main>
  );
}

function CampaignsView({ shopId }: { shopId: string }) {
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const mask = useResourceMask("discounts_and_freebies") ?? 0;
  const mayCreate = (mask & PERMISSIONS.CREATE) !== 0;
  const mayChange = (mask & PERMISSIONS.UPDATE) !== 0;
  const [rows, setRows] = useState<Campaign[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [editing, setEditing] = useState<Campaign | "new" | null>(null);
  const [products, setProducts] = useState<Campaign | null>(null);
  const [deleting, setDeleting] = useState<Campaign | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [pages, setPages] = useState(1);

  const load = useCallback(() => {
    CampaignsRemoteRepo.list(shopId)
      .then((r) => (setRows(r), setFailure(null)))
      .catch((e) => setFailure(campaignFailureText(e)));
  }, [shopId]);
  useEffect(load, [load]);

  const act = async (c: Campaign, a: CampaignAction) => {
    if (a === "runAgain") return setEditing(c);
    setBusy(c.id);
    try {
      await CampaignsRemoteRepo.update(shopId, c.id, { status: CAMPAIGN_ACTION_STATUS[a] });
      showToast(CAMPAIGN_TEXTS.updated);
      load();
    } catch (e) {
      showToast(campaignFailureText(e), "error");
    } finally {
      setBusy(null);
    }
  };

  const remove = async () => {
    if (!deleting) return;
    setBusy(deleting.id);
    try {
      await CampaignsRemoteRepo.remove(shopId, deleting.id);
      showToast(CAMPAIGN_TEXTS.deleted);
      setDeleting(null);
      load();
    } catch (e) {
      showToast(campaignFailureText(e), "error");
    } finally {
      setBusy(null);
    }
  };

  const now = new Date();
  const { shown, more } = CampaignPages.page(rows ?? [], pages);
  return (
    <>
      <div className="campaigns-head">
        <h1>{CAMPAIGN_TEXTS.title}</h1>
        {mayCreate ? <Button onClick={() => setEditing("new")}>{CAMPAIGN_TEXTS.newCampaign}</Button> : null}
      </div>
      {failure ? <p className="campaigns-error">{failure}</p> : null}
      {rows && rows.length === 0 ? <p className="campaigns-muted campaigns-empty">{CAMPAIGN_TEXTS.empty}</p> : null}
      <ul className="campaigns-list">
        {shown.map((c) => {
          const status = CampaignStatusRules.current(c, now);
          const banner = bannerDescriptor(c.banner_key);
          return (
            <li key={c.id} className="campaigns-card" data-campaign={c.name}>
              {banner ? <UnifiedImage className="campaigns-banner" descriptor={banner} alt={c.name} /> : null}
              <div className="campaigns-card-main">
                <div className="campaigns-card-title">
                  <strong>{c.name}</strong>
                  <span className={`campaigns-status campaigns-status-${status}`}>{CAMPAIGN_STATUS_LABELS[status]}</span>
                </div>
                <div>{CampaignOfferText.label(c, money)}</div>
                <small className="campaigns-muted">{`${when(c.starts_at)} – ${when(c.ends_at)} · ${c.item_count ?? 0} product${c.item_count === 1 ? "" : "s"}`}</small>
                {c.description ? <small className="campaigns-muted">{c.description}</small> : null}
              </div>
              {mayChange ? (
                <div className="campaigns-actions">
                  {CampaignStatusRules.actions(c, now).map((a) => (
                    <Button key={a} variant="secondary" busy={busy === c.id} onClick={() => void act(c, a)}>
                      {CAMPAIGN_ACTION_LABELS[a]}
                    </Button>
                  ))}
                  <Button variant="quiet" onClick={() => setProducts(c)}>
                    Products
                  </Button>
                  <Button variant="quiet" onClick={() => setEditing(c)}>
                    Edit
                  </Button>
                  <Button variant="quiet" onClick={() => setDeleting(c)}>
                    Delete
                  </Button>
                </div>
              ) : null}
            </li>
          );
        })}
      </ul>
      {more ? (
        <Button variant="secondary" onClick={() => setPages(pages + 1)}>
          Show more
        </Button>
      ) : null}
      {editing ? (
        <CampaignEditor
          shopId={shopId}
          campaign={editing === "new" ? null : editing}
          onClose={() => setEditing(null)}
          onSaved={(c, created) => {
            setEditing(null);
            load();
            if (created) setProducts(c);
          }}
        />
      ) : null}
      {products ? <CampaignItemsDialog shopId={shopId} campaign={products} money={money} onClose={() => (setProducts(null), load())} /> : null}
      {deleting ? (
        <Dialog
          title={`Delete ${deleting.name}?`}
          onDismiss={() => setDeleting(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setDeleting(null)}>
                Cancel
              </Button>
              <Button variant="danger" busy={busy === deleting.id} onClick={() => void remove()}>
                Delete
              </Button>
            </>
          }
        >
          <p>{CAMPAIGN_TEXTS.deleteAsk}</p>
        </Dialog>
      ) : null}
    </>
  );
}
