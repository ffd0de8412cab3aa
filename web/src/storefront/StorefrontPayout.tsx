// "Payout": the commission rate and the payout schedule, and why a commission is charged.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { PAYOUT_TEXTS, commissionText, payoutScheduleText, type StorefrontSettings } from "./storefrontRules";

function Figures({ rate, schedule, rateLabel }: { rate: string | null; schedule: string | null; rateLabel: string }) {
  return (
    <dl>
      {rate ? (
        <>
          <dt>{rateLabel}</dt>
          <dd>{rate}</dd>
        </>
      ) : null}
      {schedule ? (
        <>
          <dt>{PAYOUT_TEXTS.payouts}</dt>
          <dd>{schedule}</dd>
        </>
      ) : null}
    </dl>
  );
}

export function StorefrontPayout({ payout }: { payout: StorefrontSettings["payout"] }) {
  const [why, setWhy] = useState(false);
  const rate = commissionText(payout?.commission_rate);
  const schedule = payoutScheduleText(payout?.payout_every_days, payout?.release_hours);
  return (
    <div className="storefront-payout">
      <Figures rate={rate} schedule={schedule} rateLabel={PAYOUT_TEXTS.rate} />
      {rate ? null : <p className="storefront-muted">{PAYOUT_TEXTS.defaultNote}</p>}
      <button type="button" className="storefront-link-button" onClick={() => setWhy(true)}>
        {PAYOUT_TEXTS.why}
      </button>
      {why ? (
        <Dialog title={PAYOUT_TEXTS.why} onDismiss={() => setWhy(false)} actions={<Button onClick={() => setWhy(false)}>OK</Button>}>
          <p>{PAYOUT_TEXTS.whyBody}</p>
          <Figures rate={rate ?? PAYOUT_TEXTS.defaultRate} schedule={schedule} rateLabel={PAYOUT_TEXTS.yourRate} />
        </Dialog>
      ) : null}
    </div>
  );
}
