// What the purchase log and the returns log share: their date and amount filters, and the loader of
// their pages (the first page again whenever the filters change, "Load more" adding the next; a late
// answer to an older load is dropped).
import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "../ui/Button";
import { LagosDays } from "../periods/lagosDays";
import { dateText } from "../ui/dateFormats";
import { PlainError } from "../api/errors";
import { NumberFilterBox } from "../ui/NumberFilterBox";

export const when = (iso: string) => dateText(new Date(iso), "en-NG", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" });
export const deltaOf = (now: number, before: number) => (before > 0 ? ((now - before) / before) * 100 : null);
// Picked days are shop days, as the log and its comparison count them.
const dayInput = LagosDays.fieldDay;
const fromDay = LagosDays.fromField;

export interface RangeFilters {
  p_date_from: string | null;
  p_date_to: string | null;
  p_amount_min: number | null;
  p_amount_max: number | null;
}

export function RangeFilterInputs({ value, onChange }: { value: RangeFilters; onChange: (patch: Partial<RangeFilters>) => void }) {
  return (
    <>
      <label className="saleslog-date">
        From
        <input type="date" value={dayInput(value.p_date_from)} onChange={(e) => onChange({ p_date_from: fromDay(e.target.value) })} />
      </label>
      <label className="saleslog-date">
        To
        <input type="date" value={dayInput(value.p_date_to)} onChange={(e) => onChange({ p_date_to: fromDay(e.target.value, true) })} />
      </label>
      <fieldset className="saleslog-date">
        <legend>Amount range</legend>
        <NumberFilterBox label="Amount from" value={value.p_amount_min} onValue={(p_amount_min) => onChange({ p_amount_min })} />
        <NumberFilterBox label="Amount to" value={value.p_amount_max} onValue={(p_amount_max) => onChange({ p_amount_max })} />
      </fieldset>
    </>
  );
}

interface Paged<R> {
  data: R[];
  has_more: boolean;
  kpis?: unknown;
}

/** Pages of a log for `params`; `reload` reads the first page again. */
export function useLogPages<P extends { p_page: number }, Page extends Paged<unknown>>(params: P, read: ((p: P) => Promise<Page>) | null) {
  const [page, setPage] = useState<Page | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const pageNo = useRef(1);
  const generation = useRef(0);

  const load = useCallback(
    async (p: P, more: boolean) => {
      if (!read) return;
      const mine = ++generation.current;
      setLoading(true);
      try {
        const next = await read(p);
        if (mine !== generation.current) return;
        setFailed(null);
        // More rows keep the key figures of the whole window already shown.
        setPage((old) => (more && old ? { ...next, data: [...old.data, ...next.data], kpis: old.kpis } : next));
      } catch (e) {
        if (mine === generation.current) setFailed(PlainError.own(e));
      } finally {
        if (mine === generation.current) setLoading(false);
      }
    },
    [read],
  );
  const reload = useCallback(() => {
    pageNo.current = 1;
    void load({ ...params, p_page: 1 }, false);
  }, [load, params]);
  useEffect(reload, [reload]);

  const more = page?.has_more ? (
    <Button
      variant="secondary"
      busy={loading}
      onClick={() => {
        pageNo.current += 1;
        void load({ ...params, p_page: pageNo.current }, true);
      }}
    >
      Load more
    </Button>
  ) : null;
  return { page, setPage, failed, loading, reload, more };
}
