// The owing counts while the overview shows them: read for the shop, and again shortly after a sale,
// purchase or reminder changes. A failed read leaves the line out rather than show a wrong zero.
import { useEffect, useState } from "react";
import { localEventBus } from "../db/buses";
import { RemindersRepo } from "./RemindersRepo";
import type { OwingCounts } from "./owingCounts";

const TABLES = ["sales", "purchases", "reminders"];
const SETTLE_MS = 200;

export function useOwingCounts(shopId: string | null, wanted: boolean): OwingCounts | null {
  const [counts, setCounts] = useState<{ shopId: string; counts: OwingCounts | null } | null>(null);
  useEffect(() => {
    if (!shopId || !wanted) return;
    let live = true;
    let asked = 0;
    const read = () => {
      const ask = ++asked;
      RemindersRepo.owingCount(shopId).then(
        (c) => live && ask === asked && setCounts({ shopId, counts: c }),
        () => live && ask === asked && setCounts({ shopId, counts: null }),
      );
    };
    read();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const settle = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(read, SETTLE_MS);
    };
    const offs = TABLES.map((t) => localEventBus.on(t, settle));
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
      offs.forEach((off) => off());
    };
  }, [shopId, wanted]);
  return counts && counts.shopId === shopId ? counts.counts : null;
}
