// The products screen's word on codes that more than one product holds (kept by an older version, or
// brought in before the shop refused them): a scan of such a code asks which product is meant, so the
// people who keep the products can see them and give each product a code of its own.
import { useEffect, useState } from "react";
import { CodeHoldersRepo, type SharedCode } from "../products/codeHoldersRepo";
import { Button } from "../ui/Button";

export const sharedCodesHeading = (n: number): string => (n === 1 ? "1 code is on more than one product" : `${n} codes are on more than one product`);

/** `seen` changes whenever products or codes may have changed; `onCode` lists the products holding a code. */
export function SharedCodesNotice({ shopId, seen, onCode }: { shopId: string; seen: number; onCode(code: string): void }) {
  const [shared, setShared] = useState<SharedCode[]>([]);
  const [open, setOpen] = useState(false);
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
