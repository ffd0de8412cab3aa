// The mark-down the expiring list opens: mounted once with the dashboard, it registers its opener for
// as long as it is mounted and offers a clearance at one of the usual percentages, or joining a
// campaign that runs or is scheduled. Page thread only.
import { useEffect, useState } from "react";
import { StockRemovalJoins, type MarkDownRequest } from "../stockRemovals/writeOff";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import type { Campaign } from "./campaignsRepo";
import { campaignFailureText } from "./campaignTexts";
import { CampaignMarkdownFlows } from "./markdownFlows";
import { MARKDOWN_DEFAULT_PERCENT, MARKDOWN_PERCENTS, MARKDOWN_TEXTS, MarkdownRules } from "./markdownRules";

export function MarkdownHost() {
  const [open, setOpen] = useState<MarkDownRequest | null>(null);
  useEffect(() => {
    StockRemovalJoins.setMarkDown((r) => {
      const refusal = r.expiryDate ? MarkdownRules.refusal(r.expiryDate) : null;
      if (refusal) showToast(refusal, "error");
      else setOpen(r);
    });
    return () => StockRemovalJoins.setMarkDown(null);
  }, []);
  if (!open || !open.expiryDate) return null;
  return <MarkdownDialog request={open} onClose={() => setOpen(null)} />;
}

function MarkdownDialog({ request, onClose }: { request: MarkDownRequest; onClose: () => void }) {
  const [percent, setPercent] = useState(MARKDOWN_DEFAULT_PERCENT);
  const [joinable, setJoinable] = useState<Campaign[]>([]);
  const [joinId, setJoinId] = useState("");
  const [busy, setBusy] = useState(false);
  const batch = { itemId: request.itemId, itemName: request.itemName ?? "", expiryDate: request.expiryDate! };
  useEffect(() => {
    CampaignMarkdownFlows.joinable(request.shopId)
      .then(setJoinable)
      .catch(() => setJoinable([]));
  }, [request.shopId]);

  const run = async (work: () => ReturnType<typeof CampaignMarkdownFlows.start>) => {
    setBusy(true);
    try {
      const done = await work();
      showToast(`${done.title}: ${done.line}`);
      request.onDone?.();
      onClose();
    } catch (e) {
      showToast(`${MARKDOWN_TEXTS.failed}: ${campaignFailureText(e)}`, "error");
    } finally {
      setBusy(false);
    }
  };
  const target = joinable.find((c) => c.id === joinId) ?? null;

  return (
    <Dialog
      title={`Mark down ${batch.itemName}`}
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          {target ? (
            <Button busy={busy} onClick={() => void run(() => CampaignMarkdownFlows.join(request.shopId, batch, target))}>
              Add to campaign
            </Button>
          ) : (
            <Button busy={busy} onClick={() => void run(() => CampaignMarkdownFlows.start(request.shopId, batch, percent))}>
              {`Start ${percent}% off`}
            </Button>
          )}
        </>
      }
    >
      <div className="campaigns-form">
        <p>{`Until ${batch.expiryDate}, when this batch expires.`}</p>
        <div className="campaigns-row" role="radiogroup" aria-label="Percent off">
          {MARKDOWN_PERCENTS.map((p) => (
            <Button key={p} variant={p === percent && !target ? "primary" : "secondary"} aria-pressed={p === percent} onClick={() => (setPercent(p), setJoinId(""))}>
              {`${p}%`}
            </Button>
          ))}
        </div>
        {joinable.length > 0 ? (
          <label>
            Or add it to a campaign
            <select value={joinId} onChange={(e) => setJoinId(e.target.value)} aria-label="Campaign to join">
              <option value="">A new clearance</option>
              {joinable.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
      </div>
    </Dialog>
  );
}
