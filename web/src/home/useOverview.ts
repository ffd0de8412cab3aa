// The overview while it is on screen: read once per visit and on "Refresh dashboard", again 200 ms
// after the last change of a table it totals, and afresh (the old figures dropped) for another shop.
// Page thread only.

import { useCallback, useEffect, useRef, useState } from "react";
import { localEventBus } from "../db/buses";
import { actingUserId } from "../staff/actingUser";
import { OverviewPulls } from "./overviewPulls";
import { OVERVIEW_TEXTS, type DashboardOverview } from "./overviewRules";
import { PlainError } from "../api/errors";

/** The tables whose changes move the overview's figures. */
export const OVERVIEW_TABLES = ["sales", "transactions", "items_summary", "item_daily_summary", "sold_items", "sales_daily_summary", "stock_ledger", "expenses"];
export const OVERVIEW_SETTLE_MS = 200;

export interface OverviewState {
  data: DashboardOverview | null;
  error: string | null;
  loading: boolean;
  refresh(): void;
}

export function useOverview(shopId: string | null): OverviewState {
  const [state, setState] = useState<{ shopId: string | null; data: DashboardOverview | null; error: string | null; loading: boolean }>({
    shopId, data: null, error: null, loading: true,
  });
  // Only the newest read may land: an older one finishing late would show stale figures.
  const asked = useRef(0);

  const load = useCallback(() => {
    const signedInId = actingUserId();
    if (!shopId || !signedInId) return;
    const ask = ++asked.current;
    setState((s) => ({ ...s, loading: true }));
    OverviewPulls.getDashboardOverview({ shopId, signedInId }).then(
      (data) => ask === asked.current && setState({ shopId, data, error: null, loading: false }),
      (e: unknown) => {
        const message = e instanceof Error ? PlainError.own(e, OVERVIEW_TEXTS.fallbackError) : OVERVIEW_TEXTS.fallbackError;
        if (ask === asked.current) setState((s) => ({ ...s, shopId, error: message, loading: false }));
      },
    );
  }, [shopId]);

  useEffect(() => {
    setState({ shopId, data: null, error: null, loading: true });
    load();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const settle = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        load();
      }, OVERVIEW_SETTLE_MS);
    };
    const offs = OVERVIEW_TABLES.map((t) => localEventBus.on(t, settle));
    return () => {
      if (timer) clearTimeout(timer);
      offs.forEach((off) => off());
      asked.current += 1;
    };
  }, [shopId, load]);

  const current = state.shopId === shopId;
  return { data: current ? state.data : null, error: current ? state.error : null, loading: !current || state.loading, refresh: load };
}
