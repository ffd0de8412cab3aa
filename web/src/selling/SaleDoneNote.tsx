// "Sale done": the short confirmation after a sale, with the change to give. It hides on its timer
// (which waits while the receipt question covers it), on Escape, or as soon as a product is added to
// the cart. Page thread.
import { useEffect } from "react";
import "./paySheet.css";
import { useProductSelectorStore } from "./cartStore";
import { SaleDone, useAddSalesUiStore, useSaleDoneStore } from "./checkoutStore";

export function SaleDoneNote() {
  const note = useSaleDoneStore((s) => s.note);
  useEffect(() => {
    if (!note) return;
    // Escape over the receipt question closes the question only; the change stays to be given. Heard
    // before the question's own Escape, which closes it.
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && !useAddSalesUiStore.getState().receiptDialogOpen && SaleDone.hide();
    window.addEventListener("keydown", onKey, { capture: true });
    const lines = () => useProductSelectorStore.getState().carts.SALES.selectedProductIds.length;
    let before = lines();
    const off = useProductSelectorStore.subscribe(() => {
      const now = lines();
      if (now > before) SaleDone.hide();
      before = now;
    });
    return () => {
      window.removeEventListener("keydown", onKey, { capture: true });
      off();
    };
  }, [note]);
  if (!note) return null;
  return (
    <div className="sale-done" role="status" aria-live="polite">
      <strong>{note.title}</strong>
      <span>{note.line}</span>
      {note.change ? (
        <span className="sale-done-change">
          Give change <strong>{note.change}</strong>
        </span>
      ) : null}
      {note.credit ? <span>{note.credit}</span> : null}
    </div>
  );
}
