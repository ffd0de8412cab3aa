// The overview's "Get set up" card for the owner of a new shop, and the first-sale celebration.
// Counts are read when the overview opens and again whenever the window regains focus.
import { useEffect } from "react";
import { localEventBus } from "../db/buses";
import { isShopOwner } from "../identity/deviceGateStore";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { SetupChecklistActions, useSetupChecklistStore } from "./setupChecklistStore";
import { isNewShop, SETUP_CHECKLIST_COPY as T, showsChecklist, stepsOf } from "./setupChecklistRules";
import "./shopSetup.css";

const COUNTED_TABLES = ["inventory", "shop_payment_methods", "shop_members"];

export function SetupChecklist() {
  const shopId = useShopStore((s) => s.shopId);
  const shop = useShopStore((s) => s.shop);
  const s = useSetupChecklistStore();
  const owner = !!shopId && isShopOwner();
  const fresh = owner && isNewShop(shop?.created_at, Date.now());
  useEffect(() => {
    if (!shopId || !owner) return;
    void SetupChecklistActions.enter(shopId).then(() => SetupChecklistActions.loadCounts(shopId));
    const again = () => void SetupChecklistActions.loadCounts(shopId);
    window.addEventListener("focus", again);
    // On a first start the shop's rows arrive while the overview is already open.
    const offs = COUNTED_TABLES.map((t) => localEventBus.on(t, again));
    return () => {
      window.removeEventListener("focus", again);
      offs.forEach((off) => off());
    };
  }, [shopId, owner]);
  useEffect(() => {
    if (!shopId || !fresh) return;
    void SetupChecklistActions.checkFirstSale(shopId);
    // The first sale is usually made while the overview waits in another section's place.
    const off = localEventBus.on("sales", () => void SetupChecklistActions.checkFirstSale(shopId));
    return off;
  }, [shopId, fresh]);
  if (!shopId || !shop) return null;
  const shows = showsChecklist({ isOwner: owner, sameShop: s.shopId === shopId, counts: s.counts, hiddenLoaded: s.hiddenLoaded, hidden: s.hidden, shop, now: Date.now() });
  const steps = s.counts ? stepsOf(s.counts, shop) : [];
  const done = steps.filter((x) => x.done).length;
  return (
    <>
      {s.celebrate && s.shopId === shopId ? (
        <section className="setup-card setup-celebrate" aria-label={T.firstSale}>
          <span aria-hidden="true">🎉</span>
          <div>
            <strong>{T.firstSale}</strong>
            <p>{T.running}</p>
          </div>
          <Button variant="quiet" aria-label="Close" onClick={SetupChecklistActions.dismissCelebration}>
            ✕
          </Button>
        </section>
      ) : null}
      {shows ? (
        <section className="setup-card" aria-label={T.title}>
          <div className="setup-head">
            <h2>{T.title}</h2>
            <span className="setup-muted">{T.progress(done, steps.length)}</span>
            <Button variant="quiet" onClick={() => void SetupChecklistActions.hide(shopId)}>
              {T.hide}
            </Button>
          </div>
          <ol className="setup-steps">
            {steps.map(({ step, done: ok }) => (
              <li key={step} className={ok ? "setup-step setup-done" : "setup-step"}>
                <span className="setup-tick" aria-hidden="true">{ok ? "✓" : ""}</span>
                <span>
                  <strong>{T.steps[step][0]}</strong>
                  <br />
                  <small className="setup-muted">{T.steps[step][1]}</small>
                </span>
              </li>
            ))}
          </ol>
        </section>
      ) : null}
    </>
  );
}
