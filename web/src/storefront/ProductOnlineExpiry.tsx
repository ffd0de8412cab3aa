// A product's own online expiry cut-off on its page, for a shop that sells online (a partner) only.
import { useEffect, useState } from "react";
import { isPartner } from "../app/partnerFlag";
import { OnlineExpiryControl } from "./OnlineExpiryControl";

export function ProductOnlineExpiry({ shopId, itemId }: { shopId: string; itemId: string }) {
  const [partner, setPartner] = useState(false);
  useEffect(() => {
    let live = true;
    isPartner(shopId).then((p) => live && setPartner(p), () => undefined);
    return () => {
      live = false;
    };
  }, [shopId]);
  return partner ? <OnlineExpiryControl scope={{ kind: "product", shopId, itemId }} /> : null;
}
