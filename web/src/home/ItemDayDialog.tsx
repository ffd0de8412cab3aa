// One of today's top products opened: its quantity and revenue today, its sales by hour of the shop's
// clock and its best sellers.

import { useEffect, useState } from "react";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { OverviewPulls } from "./overviewPulls";
import { OVERVIEW_TEXTS, type ItemHourly, type TopItem } from "./overviewRules";
import { PlainError } from "../api/errors";

export function ItemDayDialog({ shopId, item, money, onClose }: { shopId: string; item: TopItem; money: (n: number) => string; onClose: () => void }) {
  const [day, setDay] = useState<ItemHourly | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    OverviewPulls.itemHourly({ shopId, signedInId: actingUserId() ?? "", itemId: item.item_id, optionId: item.option_id }).then(
      (d) => live && setDay(d),
      (e: unknown) => live && setError(PlainError.own(e, OVERVIEW_TEXTS.fallbackError)),
    );
    return () => {
      live = false;
    };
  }, [shopId, item.item_id, item.option_id]);
  const top = Math.max(1, ...(day?.hours ?? [0]));
  const title = item.variant_name ? `${item.name} · ${item.variant_name}` : item.name;
  return (
    <Dialog title={title} onDismiss={onClose} actions={<Button variant="secondary" onClick={onClose}>Close</Button>}>
      {error ? <p role="alert">{error}</p> : null}
      {day ? (
        <div className="home-item-day">
          <p>
            <strong>{day.quantity}</strong> sold · <strong>{money(day.revenue)}</strong> today
          </p>
          <h3>{OVERVIEW_TEXTS.hourly}</h3>
          <div className="home-bars" role="img" aria-label={OVERVIEW_TEXTS.hourly}>
            {day.hours.map((q, h) => (
              <span key={h} className="home-bar" title={`${String(h).padStart(2, "0")}:00 · ${q}`} style={{ height: `${(q / top) * 100}%` }} />
            ))}
          </div>
          <h3>{OVERVIEW_TEXTS.byStaff}</h3>
          {day.staff.length === 0 ? (
            <p className="home-muted">{OVERVIEW_TEXTS.noStaffSales}</p>
          ) : (
            <ul className="home-list">
              {day.staff.map((s) => (
                <li key={s.staff_id ?? s.name}>
                  <span>{s.name}</span>
                  <span className="home-muted">{s.quantity}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </Dialog>
  );
}
