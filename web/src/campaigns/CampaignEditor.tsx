// The campaign form: name, description, the kind of discount, its dates and banner; a new campaign is
// saved as a draft, scheduled or started at once. An ended campaign given a later end reopens. Page
// thread only.
import { useState } from "react";
import { UnifiedImage } from "../media/UnifiedImage";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { bannerDescriptor, type UploadedBanner } from "./campaignBanner";
import { CampaignBannerField } from "./CampaignBannerField";
import {
  CampaignCheck,
  CampaignCheckError,
  CampaignStatusRules,
  DISCOUNT_KIND_LABELS,
  NEW_CAMPAIGN_STATUSES,
  type CampaignField,
  type CampaignStatus,
  type DiscountType,
} from "./campaignRules";
import { CampaignsRemoteRepo, type Campaign } from "./campaignsRepo";
import { CAMPAIGN_TEXTS, campaignFailureText } from "./campaignTexts";
import { dateTimeField } from "./dateTimeField";


interface Props {
  shopId: string;
  campaign: Campaign | null;
  onClose: () => void;
  onSaved: (c: Campaign, created: boolean) => void;
}

export function CampaignEditor({ shopId, campaign, onClose, onSaved }: Props) {
  const now = new Date();
  const [name, setName] = useState(campaign?.name ?? "");
  const [description, setDescription] = useState(campaign?.description ?? "");
  const [type, setType] = useState<string>(campaign?.discount_type ?? "percentage");
  const [value, setValue] = useState(campaign && campaign.discount_type !== "multibuy" ? String(campaign.discount_value) : "");
  const [buy, setBuy] = useState(campaign?.buy_qty != null ? String(campaign.buy_qty) : "");
  const [free, setFree] = useState(campaign?.free_qty != null ? String(campaign.free_qty) : "");
  const [starts, setStarts] = useState(dateTimeField(campaign ? new Date(campaign.starts_at) : now));
  const [ends, setEnds] = useState(dateTimeField(campaign ? new Date(campaign.ends_at) : new Date(now.getTime() + 7 * 86_400_000)));
  const [saveAs, setSaveAs] = useState<CampaignStatus>("draft");
  const [banner, setBanner] = useState<UploadedBanner | { banner_key: "" } | null>(null);
  const [failure, setFailure] = useState<{ field: CampaignField | null; message: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const shownBanner = bannerDescriptor(banner ? banner.banner_key : campaign?.banner_key);

  const save = async () => {
    const endsAt = new Date(ends);
    const current = campaign ? CampaignStatusRules.current(campaign) : null;
    const reopening = campaign ? CampaignStatusRules.reopens(campaign, endsAt) : false;
    const live = campaign ? reopening || (current !== "draft" && current !== "ended") : saveAs !== "draft";
    try {
      const payload = CampaignCheck.check(
        { name, description, discountType: type, discountValue: value, buyQty: buy, freeQty: free, startsAt: new Date(starts), endsAt },
        live,
      );
      setBusy(true);
      setFailure(null);
      if (campaign) {
        const reopen = reopening ? { status: "active" as const } : {};
        const saved = await CampaignsRemoteRepo.update(shopId, campaign.id, { ...payload, ...reopen, ...(banner ?? {}) });
        showToast(CAMPAIGN_TEXTS.updated);
        onSaved(saved, false);
      } else {
        const saved = await CampaignsRemoteRepo.create(shopId, payload, saveAs, banner && banner.banner_key ? banner : null);
        showToast(CAMPAIGN_TEXTS.created);
        onSaved(saved, true);
      }
    } catch (e) {
      if (e instanceof CampaignCheckError) setFailure({ field: e.field, message: e.message });
      else setFailure({ field: null, message: campaignFailureText(e) });
    } finally {
      setBusy(false);
    }
  };

  const fieldError = (f: CampaignField) => (failure?.field === f ? <small className="campaigns-error">{failure.message}</small> : null);
  return (
    <Dialog
      title={campaign ? "Edit campaign" : CAMPAIGN_TEXTS.newCampaign}
      onDismiss={onClose}
      ignoreOutsideClick
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button busy={busy} onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      <div className="campaigns-form">
        <label>
          Name
          <input value={name} onChange={(e) => setName(e.target.value)} aria-label="Campaign name" />
          {fieldError("name")}
        </label>
        <label>
          Description
          <textarea value={description} onChange={(e) => setDescription(e.target.value)} rows={2} />
          {fieldError("description")}
        </label>
        <label>
          Discount
          <select value={type} onChange={(e) => setType(e.target.value)} aria-label="Discount kind">
            {(Object.keys(DISCOUNT_KIND_LABELS) as DiscountType[]).map((k) => (
              <option key={k} value={k}>
                {DISCOUNT_KIND_LABELS[k]}
              </option>
            ))}
          </select>
        </label>
        {type === "multibuy" ? (
          <>
            <div className="campaigns-row">
              <label>
                Buy
                <input inputMode="numeric" value={buy} onChange={(e) => setBuy(e.target.value)} />
              </label>
              <label>
                Get free
                <input inputMode="numeric" value={free} onChange={(e) => setFree(e.target.value)} />
              </label>
            </div>
            <small className="campaigns-muted">{CAMPAIGN_TEXTS.dealNote}</small>
            {fieldError("dealQty")}
          </>
        ) : (
          <label>
            {type === "percentage" ? "Percent off" : "Amount off"}
            <input inputMode="decimal" value={value} onChange={(e) => setValue(e.target.value)} aria-label="Discount value" />
          </label>
        )}
        {fieldError("discount")}
        <div className="campaigns-row">
          <label>
            Starts
            <input type="datetime-local" value={starts} onChange={(e) => setStarts(e.target.value)} />
          </label>
          <label>
            Ends
            <input type="datetime-local" value={ends} onChange={(e) => setEnds(e.target.value)} />
          </label>
        </div>
        {fieldError("endsAt")}
        {campaign ? null : (
          <label>
            Save as
            <select value={saveAs} onChange={(e) => setSaveAs(e.target.value as CampaignStatus)} aria-label="Save as">
              {NEW_CAMPAIGN_STATUSES.map(([s, label]) => (
                <option key={s} value={s}>
                  {label}
                </option>
              ))}
            </select>
          </label>
        )}
        <div className="campaigns-banner-field">
          {shownBanner ? <UnifiedImage className="campaigns-banner" descriptor={shownBanner} alt="Banner" /> : null}
          <CampaignBannerField
            shopId={shopId}
            onUploaded={(b) => setBanner(b)}
            onFailed={(m) => setFailure({ field: null, message: m || CAMPAIGN_TEXTS.bannerFailed })}
          />
          {shownBanner ? (
            <Button variant="quiet" onClick={() => setBanner({ banner_key: "" })}>
              Remove banner
            </Button>
          ) : null}
        </div>
        {failure && failure.field === null ? <p className="campaigns-error">{failure.message}</p> : null}
      </div>
    </Dialog>
  );
}
