// The products screen's word on codes that more than one product holds (kept by an older version, or
// brought in before the shop refused them): a scan of such a code asks which product is meant, so the
// people who keep the products can see them and give each product a code of its own.
import { useEffect, useState } from "react";
import { CodeHoldersRepo, type SharedCode } from "../products/codeHoldersRepo";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";

export const sharedCodesHeading = (n: number): string => (n === 1 ? "1 code is on more than one product" : `${n} codes are on more than one product`);

/**
 * `onCode` lists the products holding a code. Read again when codes or products change, not on every
 * sale: the list reads every code of the shop (about 50 ms on 100,000 products).
 */
export function SharedCodesNotice({ shopId, onCode }: { shopId: string; onCode(code: string): void }) {
  const [shared, setShared] = useState<SharedCode[]>([]);
  const [open, setOpen] = useState(false);
  const [seen, setSeen] = useState(0);
  useLocalDbRefresh({ item_barcodes: () => setSeen((n) => n + 1), inventory: () => setSeen((n) => n + 1), item_options: () => setSeen((n) => n + 1) });
  useEffect(() => {
    let live = true;
    CodeHoldersRepo.shared(shopId).then((s) => live && setShared(s), () => live && setShared([]));
    return () => void (live = false);
  }, [shopId, seen]);
  if (shared.length === 0) return null;
  return (
    <div className="catalogue-shared-codes" role="status">
      <Button variant="quiet" aria-expanded={open} onClick={() => setOpen((o) => !o)}>{`⚠ ${sharedCodesHeading(shared.length)}`}</Button>
      {open ? (
        <ul>
          {shared.map((s) => (
            <li key={s.code}>
              <Button variant="quiet" onClick={() => onCode(s.code)}>{`${s.code}: ${s.products.join(", ")}`}</Button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
