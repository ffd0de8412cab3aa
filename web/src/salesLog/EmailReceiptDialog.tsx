// "Email receipt" from the sales log: one address, sent through the same receipt e-mail as checkout.
import { useState } from "react";
import { ReceiptEmail } from "../selling/checkoutReceipt";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";

export function EmailReceiptDialog({ shopId, saleId, onClose }: { shopId: string; saleId: string; onClose(): void }) {
  const [address, setAddress] = useState("");
  const [busy, setBusy] = useState(false);
  const send = async () => {
    setBusy(true);
    const out = await ReceiptEmail.send(shopId, saleId, address);
    setBusy(false);
    showToast(out.text, out.ok ? "info" : "error");
    if (out.ok) onClose();
  };
  return (
    <Dialog title="Email receipt" onDismiss={onClose} actions={<Button variant="quiet" onClick={onClose}>Cancel</Button>}>
      <input type="email" aria-label="Email address" value={address} placeholder="customer@example.com" onChange={(e) => setAddress(e.target.value)} />
      <Button busy={busy} disabled={!ReceiptEmail.isValid(address)} onClick={() => void send()}>Send</Button>
    </Dialog>
  );
}
