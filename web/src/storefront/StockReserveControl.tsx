// The till's hold-back on fast sellers' last units, set beside the store it protects.
import { useEffect, useRef, useState } from "react";
import { STOCK_RESERVE, StockReserveRemoteRepo, StockReserveRules } from "../selling/stockReserve";

const OPTIONS = Array.from({ length: STOCK_RESERVE.max - STOCK_RESERVE.min + 1 }, (_, i) => STOCK_RESERVE.min + i);

export function StockReserveControl({ shopId }: { shopId: string }) {
  const [value, setValue] = useState<number | null>(null);
  const [failed, setFailed] = useState(false);
  const seq = useRef(0);
  useEffect(() => {
    let live = true;
    StockReserveRemoteRepo.get(shopId).then((v) => live && setValue(v)).catch(() => live && setValue(null));
    return () => {
      live = false;
    };
  }, [shopId]);
  if (value === null) return null;

  const choose = async (n: number) => {
    const mine = ++seq.current;
    const before = value;
    setFailed(false);
    setValue(n);
    try {
      await StockReserveRemoteRepo.set(shopId, n);
    } catch {
      if (mine !== seq.current) return;
      setValue(before);
      setFailed(true);
    }
  };

  return (
    <div className="storefront-expiry">
      <label className="storefront-expiry-label">
        {STOCK_RESERVE.label}
        <select value={value} onChange={(e) => void choose(Number(e.target.value))}>
          {OPTIONS.map((n) => (
            <option key={n} value={n}>
              {StockReserveRules.option(n)}
            </option>
          ))}
        </select>
      </label>
      <p className="storefront-muted">{StockReserveRules.note(value)}</p>
      {failed ? <p className="storefront-error">{STOCK_RESERVE.saveFailed}</p> : null}
    </div>
  );
}
