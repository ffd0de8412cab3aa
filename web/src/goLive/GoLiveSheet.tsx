// "Update from your file": what the file changes in a shop that already sells, the choices it needs
// (the file's prices or the shop's, why some stock is lower), and applying it. The offer sits on the
// import screen whenever the file names products the shop already has.
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import type { ImportRow } from "../productImport/importChecks";
import { GO_LIVE_COPY, chunks, linkBodies, needsReason, skipText, type GoLivePlan } from "./goLiveRules";
import { GoLiveActions, useGoLiveStore } from "./goLiveStore";
import "./goLive.css";

const SKIPS_SHOWN = 5;

/** The offer under the import's summary; `onDone` runs once the file has been applied. */
export function GoLiveOffer({ shopId, locationId, products, variants, costRatio, onDone }: {
  shopId: string;
  /** The shop's cost guess for new products without a cost. */
  costRatio: number;
  locationId: string | null;
  products: ImportRow[];
  variants: ImportRow[];
  onDone(): void;
}) {
  const s = useGoLiveStore();
  const open = async () => {
    if (!locationId) return showToast("Choose a location first", "error");
    await GoLiveActions.start(shopId, locationId, products, variants);
    const error = useGoLiveStore.getState().error;
    if (error) showToast(error, "error");
  };
  return (
    <>
      <div className="golive-offer" data-testid="golive-offer">
        <p>{GO_LIVE_COPY.intro}</p>
        <Button variant="secondary" busy={s.status === "matching"} onClick={() => void open()}>
          {GO_LIVE_COPY.title}
        </Button>
      </div>
      {s.open && s.plan ? <GoLiveSheet plan={s.plan} costRatio={costRatio} onDone={onDone} /> : null}
    </>
  );
}

function Skips({ plan }: { plan: GoLivePlan }) {
  const shown = plan.skipped.slice(0, SKIPS_SHOWN);
  const more = plan.skipped.length - shown.length;
  return (
    <div className="golive-part">
      <strong>{GO_LIVE_COPY.skipped(plan.skipped.length)}</strong>
      <ul className="golive-skips">
        {shown.map((k) => (
          <li key={k.key}>
            {k.name}: {skipText(k)}
          </li>
        ))}
        {more > 0 ? <li>{GO_LIVE_COPY.more(more)}</li> : null}
      </ul>
    </div>
  );
}

function Progress({ plan }: { plan: GoLivePlan }) {
  const s = useGoLiveStore();
  const links = chunks(linkBodies(plan, s.usePrices)).length;
  const total = (plan.newProductIds.length > 0 ? 1 : 0) + links + s.takeIds.length;
  const done = (s.progress.imported && plan.newProductIds.length > 0 ? 1 : 0) + s.progress.linksDone + s.progress.stockDone;
  if (s.status !== "applying" || total <= 1) return null;
  return (
    <p className="golive-progress" role="status">
      {done} / {total}
    </p>
  );
}

function GoLiveSheet({ plan, costRatio, onDone }: { plan: GoLivePlan; costRatio: number; onDone(): void }) {
  const s = useGoLiveStore();
  const applying = s.status === "applying";
  const added = plan.newProductIds.length;
  const apply = async () => {
    const text = await GoLiveActions.apply(costRatio);
    if (text) {
      showToast(text);
      onDone();
    }
  };
  return (
    <Dialog
      title={GO_LIVE_COPY.title}
      onDismiss={applying ? undefined : () => GoLiveActions.close()}
      ignoreOutsideClick
      actions={
        <>
          <Button variant="secondary" disabled={applying} onClick={() => GoLiveActions.close()}>
            {GO_LIVE_COPY.cancel}
          </Button>
          <Button busy={applying} disabled={s.newRowsBlocked} onClick={() => void apply()}>
            {applying ? GO_LIVE_COPY.busy : GO_LIVE_COPY.button(plan.matched, added)}
          </Button>
        </>
      }
    >
      <div className="golive-sheet" data-testid="golive-sheet">
        <p>{GO_LIVE_COPY.intro}</p>
        <div className="golive-part">
          <strong>{GO_LIVE_COPY.matched(plan.matched)}</strong>
          <small>{GO_LIVE_COPY.stock(plan.stock.length)}</small>
        </div>
        {added > 0 ? (
          <div className="golive-part">
            <strong>{GO_LIVE_COPY.added(added, plan.newVariants)}</strong>
            <small>{GO_LIVE_COPY.addedNote}</small>
            {s.newRowsBlocked ? <p className="golive-error">Fix errors to continue</p> : null}
          </div>
        ) : null}
        {plan.priceLinks.length > 0 ? (
          <div className="golive-part" role="radiogroup" aria-label={GO_LIVE_COPY.pricesQuestion}>
            <strong>{GO_LIVE_COPY.prices(plan.priceLinks.length)}</strong>
            <small>{GO_LIVE_COPY.pricesQuestion}</small>
            <div className="golive-choice">
              {[true, false].map((use) => (
                <label key={String(use)}>
                  <input
                    type="radio"
                    name="golive-prices"
                    checked={s.usePrices === use}
                    disabled={applying || s.progress.linksDone > 0}
                    onChange={() => GoLiveActions.setUsePrices(use)}
                  />
                  {use ? GO_LIVE_COPY.useFile : GO_LIVE_COPY.keepOurs}
                </label>
              ))}
            </div>
          </div>
        ) : null}
        {plan.missing.length > 0 ? (
          <div className="golive-part">
            <strong>{GO_LIVE_COPY.missing(plan.missing.length)}</strong>
            <small>{GO_LIVE_COPY.missingNote}</small>
          </div>
        ) : null}
        {plan.skipped.length > 0 ? <Skips plan={plan} /> : null}
        {needsReason(plan) ? (
          <label className="golive-part golive-reason">
            <strong>{GO_LIVE_COPY.reasonQuestion}</strong>
            <select value={s.categoryId ?? ""} disabled={applying} onChange={(e) => GoLiveActions.setCategory(e.target.value || null)}>
              <option value="">{GO_LIVE_COPY.pickReason}</option>
              {s.reasons.map((r) => (
                <option key={r.id} value={r.id}>
                  {r.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        <Progress plan={plan} />
        {s.error ? (
          <p className="golive-error" role="alert">
            {s.error}
          </p>
        ) : null}
      </div>
    </Dialog>
  );
}
