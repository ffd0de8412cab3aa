// "Sale done": the short confirmation after a sale, with the change to give. It hides on its timer,
// on Escape, or as soon as a product is added to the cart. Page thread.
import { useEffect } from "react";
import "./paySheet.css";
import { useProductSelectorStore } from "./cartStore";
import { SaleDone, useSaleDoneStore } from "./checkoutStore";

export function SaleDoneNote() {
  const note = useSaleDoneStore((s) => s.note);
  useEffect(() => {
    if (!note) return;
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && SaleDone.hide();
    window.addEventListener("keydown", onKey);
    const lines = () => useProductSelectorStore.getState().carts.SALES.selectedProductIds.length;
    let before = lines();
    const off = useProductSelectorStore.subscribe(() => {
      const now = lines();
      if (now > before) SaleDone.hide();
      before = now;
    });
    return () => {
      window.removeEventListener("keydown", onKey);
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
