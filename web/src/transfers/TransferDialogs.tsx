// A transfer's edit and deletion dialogs. Both need a reason of at least two words, which stays on
// this device; the server makes the change, and the log is adjusted as soon as it answers.
import { readWhole, typedValue } from "../ui/typedNumbers";
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { TransferStockBalancesRepo, type TransferBalance, type TransferDetail } from "./transfersRepo";
import { TransfersMutations } from "./transfersMutations";
import { clampEditQty, DELETE_REASONS, editQtyRefusal, moreAvailable, reasonRefusal, TRANSFER_TEXTS, TransferEditParams } from "./transferRules";
import { PlainError } from "../api/errors";
import { counted } from "../ui/counted";

interface Props {
  shopId: string;
  detail: TransferDetail;
  onClose(): void;
  onDone(detail: TransferDetail | null): void;
}

function ReasonField({ label, value, onChange, error }: { label: string; value: string; onChange(v: string): void; error: string | null }) {
  return (
    <label className="transfer-field">
      {label}
      <textarea rows={2} value={value} onChange={(e) => onChange(e.target.value)} />
      {error ? <small className="transfer-error" role="alert">{error}</small> : null}
    </label>
  );
}

export function EditTransferDialog({ shopId, detail, onClose, onDone }: Props) {
  const [qty, setQty] = useState<Record<string, number>>(() => Object.fromEntries(detail.items.map((i) => [i.id, i.quantityMoved])));
  // What is typed into a quantity, kept as typed; it becomes the quantity when it is one the transfer can take.
  const [typing, setTyping] = useState<Record<string, string>>({});
  const [removed, setRemoved] = useState<Record<string, boolean>>({});
  // null while the stock is being read: until then no figure is shown and nothing is judged against one.
  const [balances, setBalances] = useState<Record<string, TransferBalance> | null>(null);
  const [reason, setReason] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    TransferStockBalancesRepo.get(shopId, detail.id).then(
      (b) => live && setBalances(b),
      (e) => live && (setBalances({}), setError(PlainError.own(e))),
    );
    return () => {
      live = false;
    };
  }, [shopId, detail.id]);

  const reading = balances === null;
  const left = (id: string) => moreAvailable(balances?.[id]?.source ?? 0);
  // A step is the person's own choice: what was typed in the box gives way to it.
  const step = (id: string, moved: number, to: number) => {
    setTyping(({ [id]: _gone, ...rest }) => rest);
    setQty((q) => ({ ...q, [id]: clampEditQty(to, moved, left(id)) }));
  };
  const said = (id: string, moved: number) => (reading || typing[id] === undefined || removed[id] ? null : editQtyRefusal(typing[id]!, moved, balances[id]?.source ?? 0));
  /** The box left: a quantity the transfer can take is taken, an empty box shows the quantity again, anything else stays with its sentence. */
  const settle = (id: string, moved: number) => {
    const text = typing[id];
    if (text === undefined || reading || said(id, moved) !== null) return;
    setTyping(({ [id]: _done, ...rest }) => rest);
    const n = typedValue(readWhole(text));
    if (n !== null) setQty((q) => ({ ...q, [id]: n }));
  };
  const qtyOf = (id: string, moved: number) => {
    const n = typing[id] === undefined || reading || said(id, moved) !== null ? null : typedValue(readWhole(typing[id]!));
    return n ?? qty[id] ?? moved;
  };

  const save = async () => {
    if (reading) return;
    // Never saved with a quantity other than the one a box shows.
    const typed = detail.items.map((i) => said(i.id, i.quantityMoved)).find((t) => t !== null);
    if (typed) return setError(typed);
    const refusal = reasonRefusal(reason);
    if (refusal) return setError(refusal);
    const items = detail.items.map((i) => ({ transferItemId: i.id, movedQty: i.quantityMoved, newQty: qtyOf(i.id, i.quantityMoved), remove: removed[i.id] === true }));
    const request = TransferEditParams.build(shopId, detail.id, items);
    if (request.p_items.length === 0) return onClose();
    setBusy(true);
    setError(null);
    try {
      await TransfersMutations.edit(request);
      const kept = detail.items.filter((i) => !removed[i.id]).map((i) => ({ ...i, quantityMoved: qtyOf(i.id, i.quantityMoved) }));
      showToast(TRANSFER_TEXTS.updated);
      onDone({ ...detail, items: kept, itemCount: kept.length, quantity: kept.reduce((n, i) => n + i.quantityMoved, 0) });
    } catch (e) {
      setBusy(false);
      setError(PlainError.own(e, TRANSFER_TEXTS.updateFailed));
      showToast(TRANSFER_TEXTS.updateFailed, "error");
    }
  };

  return (
    <Dialog
      title="Edit transfer"
      onDismiss={busy ? undefined : onClose}
      actions={
        <>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button busy={busy} disabled={reading} onClick={() => void save()}>
            Save changes
          </Button>
        </>
      }
    >
      <ul className="transfer-lines">
        {detail.items.map((i) => {
          const q = qty[i.id] ?? i.quantityMoved;
          const gone = removed[i.id] === true;
          return (
            <li key={i.id} className={gone ? "transfer-line removed" : "transfer-line"}>
              <span className="transfer-line-name">
                <strong>{i.productName ?? ""}</strong>
                {i.optionName ? <small>{i.optionName}</small> : null}
                <small>{`${i.quantityMoved} moved`}</small>
                {reading ? null : <small>{`${left(i.id)} more available at ${detail.fromName ?? ""}`}</small>}
              </span>
              <span className="transfer-qty">
                <button type="button" aria-label={`Fewer ${i.productName ?? ""}`} disabled={gone || q <= 1} onClick={() => step(i.id, i.quantityMoved, q - 1)}>
                  −
                </button>
                <input
                  aria-label={`Quantity of ${i.productName ?? ""}`}
                  inputMode="numeric"
                  disabled={gone}
                  aria-invalid={said(i.id, i.quantityMoved) ? true : undefined}
                  value={typing[i.id] ?? String(q)}
                  onChange={(e) => setTyping((t) => ({ ...t, [i.id]: e.target.value }))}
                  onBlur={() => settle(i.id, i.quantityMoved)}
                />
                <button type="button" aria-label={`More ${i.productName ?? ""}`} disabled={gone || reading || q >= i.quantityMoved + left(i.id)} onClick={() => step(i.id, i.quantityMoved, q + 1)}>
                  +
                </button>
              </span>
              <Button variant="quiet" onClick={() => setRemoved((r) => ({ ...r, [i.id]: !gone }))}>
                {gone ? "Keep" : "Remove"}
              </Button>
              {said(i.id, i.quantityMoved) ? <p className="transfer-error" role="alert">{said(i.id, i.quantityMoved)}</p> : null}
            </li>
          );
        })}
      </ul>
      <ReasonField label="Why are you changing this transfer?" value={reason} onChange={setReason} error={error} />
    </Dialog>
  );
}

export function DeleteTransferDialog({ shopId, detail, onClose, onDone }: Props) {
  const [reason, setReason] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const remove = async () => {
    const refusal = reasonRefusal(reason);
    if (refusal) return setError(refusal);
    setBusy(true);
    setError(null);
    try {
      await TransfersMutations.delete(shopId, detail.id);
      showToast(TRANSFER_TEXTS.deleted);
      onDone(null);
    } catch (e) {
      setBusy(false);
      setError(PlainError.own(e, TRANSFER_TEXTS.deleteFailed));
      showToast(TRANSFER_TEXTS.deleteFailed, "error");
    }
  };

  return (
    <Dialog
      title="Delete transfer"
      onDismiss={busy ? undefined : onClose}
      actions={
        <>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="danger" busy={busy} onClick={() => void remove()}>
            Delete transfer
          </Button>
        </>
      }
    >
      <p>{`${counted(detail.itemCount, "item goes", "items go")} back from ${detail.toName ?? ""} to ${detail.fromName ?? ""}.`}</p>
      <div className="transfer-reasons">
        {DELETE_REASONS.map((r) => (
          <Button key={r} variant={reason === r ? "primary" : "secondary"} onClick={() => setReason(r)}>
            {r}
          </Button>
        ))}
      </div>
      <ReasonField label="Reason" value={reason} onChange={setReason} error={error} />
    </Dialog>
  );
}
