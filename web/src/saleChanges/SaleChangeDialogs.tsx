// The dialogs that change a recorded sale: edit (and refund a line), delete, add a deposit, correct a
// line's note. One is open at a time, chosen through `openSaleChange`; a person without the right to
// change sales sends the same change to a colleague as a request instead.
import { useEffect, useMemo, useRef, useState } from "react";
import { PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { AsksApi } from "../requests/asksApi";
import { SaleAskActions } from "../requests/asksStore";
import { SaleChanges, type SaleChangeKind as LogChangeKind, type SaleChangeOpener } from "../salesLog/saleChangeOpener";
import type { AskPerson } from "../requests/askRules";
import { AskFormat } from "../requests/askRules";
import { RefundMethodsRepo } from "../requests/refundMethods";
import { DepositAccountsRepo } from "../customers/depositAccounts";
import { isWebRuntime } from "../db/repo/conventions";
import { Helpers } from "../selling/money";
import type { LineEdit } from "../selling/saleEdit";
import { SaleEditCalc } from "../selling/saleEdit";
import { SalesPay } from "../selling/checkoutPay";
import { freeUnitsRefusal } from "../selling/cartLine";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { NO_FIGURE, readWhole, shownFigure, typedValue } from "../ui/typedNumbers";
import { showToast } from "../ui/toast";
import { actingUserId } from "../staff/actingUser";
import { SaleChangeData, type ChangeableSale } from "./saleChangeData";
import { SaleChangesRepo, SaleLineNoteRepo, SaleStockBalancesRepo } from "./saleChangesRepo";
import { closeSaleChange, openSaleChange, useSaleChangeStore, type OpenSaleChange, type SaleChangeKind } from "./saleChangeStore";
import { EditForm, SALE_EDIT_TEXTS as T, SaleEditParams, SaleEditReason, editSaleBody, deleteSaleBody } from "./saleEditRules";
import "./saleChanges.css";

interface Method {
  id: string;
  typeId: string;
  name: string;
}

const ASK_TEXTS = {
  needsApproval: "This needs approval. Once they approve, it's done.",
  hearBack: "You'll hear back when it's done.",
  sendFailed: "Couldn't send the ask.",
  teamFailed: "Couldn't load your team.",
};

function useMoney(): (n: number) => string {
  const currency = useShopStore((s) => s.currency);
  return (n: number) => Helpers.currencyFormat(n, currency);
}

function useMethods(shopId: string | null): Method[] {
  const [methods, setMethods] = useState<Method[]>([]);
  useEffect(() => {
    if (!shopId) return;
    // A browser has no shop database: the member's own accounts come from the server.
    const read = isWebRuntime()
      ? DepositAccountsRepo.load(shopId, actingUserId() ?? "").then((a) => a.methods.map((m) => ({ id: m.id, typeId: m.type_id, name: m.name })))
      : RefundMethodsRepo.active(shopId);
    void read.then(setMethods, () => setMethods([]));
  }, [shopId]);
  return methods;
}

/** Colleagues who may approve the change, when this person may not make it. */
function useColleagues(shopId: string | null, kind: string, asking: boolean): { people: AskPerson[]; error: string | null } {
  const [state, setState] = useState<{ people: AskPerson[]; error: string | null }>({ people: [], error: null });
  useEffect(() => {
    if (!shopId || !asking) return;
    AsksApi.people(shopId, kind).then(
      (people) => setState({ people, error: null }),
      () => setState({ people: [], error: ASK_TEXTS.teamFailed }),
    );
  }, [shopId, kind, asking]);
  return state;
}

async function sendAsk(shopId: string, clientId: string, to: AskPerson, kind: "sale_change" | "sale_delete", saleId: string, reason: string, payload: { request: Record<string, unknown>; newTotal: number }): Promise<void> {
  await SaleAskActions.sendComposed(shopId, { clientId, kind, to: to.id, saleId, note: reason, ...payload });
  showToast(`Sent to ${AskFormat.first(to.name)}. ${ASK_TEXTS.hearBack}`);
  closeSaleChange();
}

function MethodPick({ label, hint, methods, value, onChange, error }: { label: string; hint: string; methods: Method[]; value: string | null; onChange: (m: Method | null) => void; error?: string | null }) {
  return (
    <label className="sale-change-field">
      <span>{label}</span>
      <select value={value ?? ""} onChange={(e) => onChange(methods.find((m) => m.id === e.target.value) ?? null)}>
        <option value="">—</option>
        {methods.map((m) => (
          <option key={m.id} value={m.id}>
            {m.name}
          </option>
        ))}
      </select>
      <small>{hint}</small>
      {error ? <small className="sale-change-error">{error}</small> : null}
    </label>
  );
}

function AskPick({ people, value, onChange, error }: { people: AskPerson[]; value: AskPerson | null; onChange: (p: AskPerson | null) => void; error: string | null }) {
  return (
    <div className="sale-change-field">
      <p className="sale-change-note">{ASK_TEXTS.needsApproval}</p>
      <select aria-label="Who approves" value={value?.id ?? ""} onChange={(e) => onChange(people.find((p) => p.id === e.target.value) ?? null)}>
        <option value="">—</option>
        {people.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
      {error ? <small className="sale-change-error">{error}</small> : null}
    </div>
  );
}

function EditSaleDialog({ sale, open, shopId }: { sale: ChangeableSale; open: OpenSaleChange; shopId: string }) {
  // One request for as long as the dialog is open, however often Send is pressed.
  const askId = useRef(crypto.randomUUID()).current;
  const money = useMoney();
  const methods = useMethods(shopId);
  const salesMask = useResourceMask("sales");
  const freeMask = useResourceMask("discounts_and_freebies");
  const asking = salesMask !== null && (salesMask & 4) === 0;
  const team = useColleagues(shopId, "sale_change", asking);
  const [edits, setEdits] = useState<Record<string, LineEdit>>(() =>
    open.kind === "refund" && open.soldItemId ? { [open.soldItemId]: { shouldDelete: true } } : {},
  );
  const [deposit, setDeposit] = useState<number | null>(null);
  // The amount-paid and free-unit boxes as typed, while they are not the edit's own numbers.
  const [depositText, setDepositText] = useState<string | null>(null);
  const [freeText, setFreeText] = useState<Record<string, string>>({});
  const [reason, setReason] = useState("");
  const [method, setMethod] = useState<Method | null>(null);
  const [to, setTo] = useState<AskPerson | null>(null);
  const [balances, setBalances] = useState<Record<string, number>>({});
  const [balanceError, setBalanceError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    SaleStockBalancesRepo.get(shopId, sale.id).then(setBalances, (e) => setBalanceError(PlainError.say(e)));
  }, [shopId, sale.id]);

  const setLine = (id: string, e: LineEdit | undefined) => setEdits((all) => ({ ...all, [id]: e ?? {} }));
  const qtyOf = (line: (typeof sale.lines)[number]) => edits[line.id]?.qty ?? line.quantity;
  // An emptied free units' box holds no number either: nothing is worked out from it until it is filled.
  const freeSaid = (line: (typeof sale.lines)[number]) =>
    freeText[line.id] === undefined || edits[line.id]?.shouldDelete ? null : freeUnitsRefusal(freeText[line.id]!, qtyOf(line));
  const freeHeld = (line: (typeof sale.lines)[number]) => freeSaid(line) !== null || (freeText[line.id] !== undefined && freeText[line.id]!.trim() === "");
  const depositSaid = depositText === null ? null : SalesPay.amountRefusal(depositText);
  // A box holding what the edit cannot take holds the save back; its sentence is beside it, and what
  // depends on it shows no figure.
  const refused = depositSaid !== null || sale.lines.some((l) => freeSaid(l) !== null);
  const v = EditForm.view({
    sale, lines: sale.lines, edits, editDeposit: deposit, reason, paymentMethodId: method?.id ?? null, money,
    held: { lines: sale.lines.filter(freeHeld).map((l) => l.id), deposit: depositSaid !== null },
  });
  const typeFree = (line: (typeof sale.lines)[number], text: string) => {
    setFreeText((all) => ({ ...all, [line.id]: text }));
    const n = typedValue(readWhole(text));
    if (n !== null && freeUnitsRefusal(text, qtyOf(line)) === null) setLine(line.id, { ...edits[line.id], qty: qtyOf(line), freeQty: n });
  };
  /** The free units' box left empty: it shows the line's free units again. */
  const leaveFree = (line: (typeof sale.lines)[number]) => {
    if (freeText[line.id]?.trim() === "") setFreeText(({ [line.id]: _gone, ...rest }) => rest);
  };
  /** A step of the quantity sets the free units with it: what was typed for them gives way. */
  const stepQty = (line: (typeof sale.lines)[number], e: LineEdit) => {
    setLine(line.id, e);
    setFreeText(({ [line.id]: _gone, ...rest }) => rest);
  };
  const typeDeposit = (text: string) => {
    setDepositText(text);
    if (SalesPay.amountRefusal(text) === null) setDeposit(SalesPay.parseAmount(text));
  };

  async function save(): Promise<void> {
    setBusy(true);
    setError(null);
    if (v.amountPaid === null) return setBusy(false);
    const params = SaleEditParams.build({
      shopId, saleId: sale.id, lines: sale.lines, edits, newDeposit: v.amountPaid, reason,
      paymentMethodId: method?.id ?? null, paymentMethodTypeId: method?.typeId ?? null,
    });
    try {
      if (asking) {
        if (!to) return;
        await sendAsk(shopId, askId, to, "sale_change", sale.id, reason, { request: { ...editSaleBody(params), lines: SaleEditReason.askLines(sale.lines, edits) }, newTotal: v.edited.grandTotal });
        return;
      }
      await SaleChangesRepo.edit(params);
      showToast(T.updated);
      closeSaleChange();
    } catch (e) {
      setError(PlainError.say(e, asking ? ASK_TEXTS.sendFailed : T.editFallback));
    } finally {
      setBusy(false);
    }
  }

  const label = asking ? (to ? `Send to ${AskFormat.first(to.name)} for approval` : "Send for approval") : v.saveLabel;
  return (
    <Dialog
      title={T.editTitle}
      onDismiss={busy ? undefined : closeSaleChange}
      actions={
        <>
          <Button variant="secondary" onClick={closeSaleChange} disabled={busy}>
            Cancel
          </Button>
          <Button busy={busy} disabled={!v.canSave || refused || (asking && !to)} onClick={() => void save()}>
            {label}
          </Button>
        </>
      }
    >
      <p className="sale-change-subtitle">{`#${sale.receiptNo} · ${money(sale.grandTotal)}`}</p>
      {balanceError ? <p className="sale-change-error">{balanceError}</p> : null}
      <ul className="sale-change-lines">
        {sale.lines.map((line, i) => {
          const e = edits[line.id] ?? {};
          const qty = e.qty ?? line.quantity;
          const left = balances[line.id];
          const name = line.variant ? `${line.name} (${line.variant})` : line.name;
          return (
            <li key={line.id} className={e.shouldDelete ? "sale-change-line removed" : "sale-change-line"}>
              <div className="sale-change-line-name">
                <strong>{name}</strong>
                <small>{`${money(SaleEditCalc.unitPrice(line))} ${T.each}`}</small>
                {left !== undefined ? <small>{`${left} ${T.leftInStock}`}</small> : null}
              </div>
              {e.shouldDelete ? (
                <Button variant="quiet" onClick={() => setLine(line.id, undefined)}>
                  {T.undo}
                </Button>
              ) : (
                <div className="sale-change-qty">
                  <Button variant="quiet" aria-label={`Fewer ${name}`} disabled={qty <= 1} onClick={() => stepQty(line, EditForm.setQty(line, qty - 1, left ?? 0))}>
                    −
                  </Button>
                  <span aria-label={`${name} quantity`}>{qty}</span>
                  <Button variant="quiet" aria-label={`More ${name}`} disabled={qty >= SaleEditCalc.maxQty(line, left ?? 0)} onClick={() => stepQty(line, EditForm.setQty(line, qty + 1, left ?? 0))}>
                    +
                  </Button>
                  {freeMask !== null && (freeMask & 4) !== 0 ? (
                    <label className="sale-change-free">
                      free
                      <input
                        aria-label={`${name} free units`}
                        inputMode="numeric"
                        aria-invalid={freeSaid(line) ? true : undefined}
                        value={freeText[line.id] ?? String(e.freeQty ?? line.free_qty ?? 0)}
                        onChange={(ev) => typeFree(line, ev.target.value)}
                        onBlur={() => leaveFree(line)}
                      />
                      {freeSaid(line) ? <small className="sale-change-error" role="alert">{freeSaid(line)}</small> : null}
                    </label>
                  ) : null}
                  <Button variant="quiet" aria-label={`Remove ${name}`} onClick={() => setLine(line.id, { shouldDelete: true })}>
                    ✕
                  </Button>
                </div>
              )}
              <span className="sale-change-amount">{shownFigure(v.lineTotals[i] ?? null, money)}</span>
            </li>
          );
        })}
      </ul>
      <label className="sale-change-field">
        <span>{T.amountPaid}</span>
        <input
          inputMode="decimal"
          aria-invalid={depositSaid ? true : undefined}
          placeholder={v.amountPaid === null ? NO_FIGURE : undefined}
          value={depositText ?? (v.amountPaid === null ? "" : String(v.amountPaid))}
          onChange={(e) => typeDeposit(e.target.value)}
        />
        {depositSaid ? (
          <small className="sale-change-error" role="alert">{depositSaid}</small>
        ) : v.status ? (
          <small className={`sale-change-status ${v.status.tone}`}>{v.status.text}</small>
        ) : null}
      </label>
      <div className="sale-change-quick">
        {v.quickFills.map((q) => (
          <Button key={q.label} variant="secondary" onClick={() => (setDeposit(q.amount), setDepositText(null))}>
            {q.label}
          </Button>
        ))}
      </div>
      {v.account === "in" ? <MethodPick label={T.receivedInto} hint={T.receivedIntoHint} methods={methods} value={method?.id ?? null} onChange={setMethod} error={v.accountError} /> : null}
      {v.account === "out" ? <MethodPick label={T.refundFrom} hint={T.refundFromHint} methods={methods} value={method?.id ?? null} onChange={setMethod} /> : null}
      <label className="sale-change-field">
        <span>{T.editReasonLabel}</span>
        <textarea value={reason} onChange={(e) => setReason(e.target.value)} rows={2} />
        {reason && v.reasonError ? <small className="sale-change-error">{v.reasonError}</small> : null}
      </label>
      {v.suggestion && reason !== v.suggestion ? (
        <Button variant="quiet" className="sale-change-suggestion" onClick={() => setReason(v.suggestion!)}>
          {v.suggestion}
        </Button>
      ) : null}
      {asking ? <AskPick people={team.people} value={to} onChange={setTo} error={team.error} /> : null}
      {error ? <p className="sale-change-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}

function DeleteSaleDialog({ sale, shopId }: { sale: ChangeableSale; shopId: string }) {
  // One request for as long as the dialog is open, however often Send is pressed.
  const askId = useRef(crypto.randomUUID()).current;
  const money = useMoney();
  const methods = useMethods(shopId);
  const salesMask = useResourceMask("sales");
  const asking = salesMask !== null && (salesMask & 8) === 0;
  const team = useColleagues(shopId, "sale_delete", asking);
  const [reason, setReason] = useState("");
  const [method, setMethod] = useState<Method | null>(null);
  const [to, setTo] = useState<AskPerson | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const paid = sale.deposit ?? 0;
  const words = reason.trim().split(/\s+/).filter(Boolean).length >= 2;

  async function remove(): Promise<void> {
    setBusy(true);
    setError(null);
    const body = { reason, payment_method_id: method?.id ?? null, payment_method_type_id: method?.typeId ?? null };
    try {
      if (asking) {
        if (to) await sendAsk(shopId, askId, to, "sale_delete", sale.id, reason, { request: deleteSaleBody(body), newTotal: 0 });
        return;
      }
      await SaleChangesRepo.delete(shopId, sale.id, body);
      showToast(T.deleted);
      closeSaleChange();
    } catch (e) {
      setError(PlainError.say(e, asking ? ASK_TEXTS.sendFailed : T.deleteFallback));
    } finally {
      setBusy(false);
    }
  }

  const label = asking ? (to ? `Send to ${AskFormat.first(to.name)} for approval` : "Send for approval") : paid > 0 ? `${T.deleteTitle} · ${money(paid)} ${T.back}` : T.deleteTitle;
  return (
    <Dialog
      title={T.deleteTitle}
      onDismiss={busy ? undefined : closeSaleChange}
      actions={
        <>
          <Button variant="secondary" onClick={closeSaleChange} disabled={busy}>
            Cancel
          </Button>
          <Button variant="danger" busy={busy} disabled={!words || (asking && !to)} onClick={() => void remove()}>
            {label}
          </Button>
        </>
      }
    >
      <p className="sale-change-subtitle">{`#${sale.receiptNo} · ${money(sale.grandTotal)}`}</p>
      <label className="sale-change-field">
        <span>{T.deleteReasonLabel}</span>
        <textarea value={reason} onChange={(e) => setReason(e.target.value)} rows={2} />
        {reason && !words ? <small className="sale-change-error">{T.reasonTooShort}</small> : null}
      </label>
      <div className="sale-change-quick">
        {T.quickReasons.map((q) => (
          <Button key={q} variant="secondary" onClick={() => setReason(q)}>
            {q}
          </Button>
        ))}
      </div>
      {paid > 0 ? <MethodPick label={T.refundTo} hint={T.refundToHint} methods={methods} value={method?.id ?? null} onChange={setMethod} /> : null}
      {asking ? <AskPick people={team.people} value={to} onChange={setTo} error={team.error} /> : null}
      {error ? <p className="sale-change-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}

function AddDepositDialog({ sale, shopId }: { sale: ChangeableSale; shopId: string }) {
  const money = useMoney();
  const methods = useMethods(shopId);
  const owed = Math.max(0, sale.amountDue);
  const [amount, setAmount] = useState("");
  const [method, setMethod] = useState<Method | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // The amount as typed: text that is no amount is said beside the box and holds the deposit back.
  const said = SalesPay.amountRefusal(amount);
  async function add(): Promise<void> {
    if (said) return;
    const n = SalesPay.parseAmount(amount);
    if (!(n > 0)) return setError(T.depositTooSmall);
    if (!method) return setError(T.pickMethod);
    const userId = actingUserId();
    if (!userId) return setError(T.depositFallback);
    setBusy(true);
    setError(null);
    try {
      await SaleChangesRepo.addDeposit({
        p_shop_id: shopId, p_sale_id: sale.id, p_user_id: userId, amount: n, payment_method_id: method.id, payment_method_type_id: method.typeId,
      });
      showToast(T.depositAdded);
      closeSaleChange();
    } catch (e) {
      setError(PlainError.say(e, T.depositFallback));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog
      title={T.depositTitle}
      onDismiss={busy ? undefined : closeSaleChange}
      actions={
        <>
          <Button variant="secondary" onClick={closeSaleChange} disabled={busy}>
            Cancel
          </Button>
          <Button busy={busy} disabled={said !== null} onClick={() => void add()}>
            {T.depositTitle}
          </Button>
        </>
      }
    >
      <p className="sale-change-subtitle">{`${T.owedLabel} ${money(owed)}`}</p>
      <label className="sale-change-field">
        <span>{T.amountPaid}</span>
        <input inputMode="decimal" aria-invalid={said ? true : undefined} value={amount} onChange={(e) => setAmount(e.target.value)} />
        {said ? <small className="sale-change-error" role="alert">{said}</small> : null}
      </label>
      <div className="sale-change-quick">
        <Button variant="secondary" onClick={() => setAmount(String(owed))}>
          {T.allOwed}
        </Button>
        <Button variant="secondary" onClick={() => setAmount(String(Math.round((owed / 2) * 100) / 100))}>
          {T.half}
        </Button>
      </div>
      <MethodPick label={T.account} hint={T.accountHint} methods={methods} value={method?.id ?? null} onChange={setMethod} />
      {error ? <p className="sale-change-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}

function LineNoteDialog({ sale, soldItemId, shopId }: { sale: ChangeableSale; soldItemId: string; shopId: string }) {
  const line = sale.lines.find((l) => l.id === soldItemId);
  const [note, setNote] = useState(line?.lineNote ?? "");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!line) return null;

  async function save(text: string | null): Promise<void> {
    setBusy(true);
    setError(null);
    try {
      const item = await SaleLineNoteRepo.set(shopId, sale.id, soldItemId, text);
      showToast(item.line_note ? "Note saved" : "Note removed");
      closeSaleChange();
    } catch (e) {
      setError(PlainError.say(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog
      title={line.variant ? `${line.name} (${line.variant})` : line.name}
      onDismiss={busy ? undefined : closeSaleChange}
      actions={
        <>
          {line.lineNote ? (
            <Button variant="secondary" disabled={busy} onClick={() => void save(null)}>
              Remove
            </Button>
          ) : null}
          <Button busy={busy} onClick={() => void save(note)}>
            {busy ? "Saving…" : "Save"}
          </Button>
        </>
      }
    >
      <label className="sale-change-field">
        <textarea value={note} onChange={(e) => setNote(e.target.value)} rows={3} />
        <small>Reprinted receipts show the change.</small>
      </label>
      {error ? <p className="sale-change-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}

/** Shows the change dialog that is open; mounted once in the dashboard. */
// The sales log's entries open these dialogs. Its "refund or change" is the edit, where any line can be
// taken back; whether the person changes the sale or asks a colleague, each dialog decides from the role.
const LOG_KINDS: Record<LogChangeKind, SaleChangeKind> = { refund: "edit", delete: "delete", payment: "deposit" };
const logOpener: SaleChangeOpener = {
  open: (kind, saleId) => openSaleChange(saleId, LOG_KINDS[kind]),
  offers: (kind) => kind in LOG_KINDS,
  openNote: (saleId, soldItemId) => openSaleChange(saleId, "note", soldItemId),
};

export function SaleChangeHost() {
  const open = useSaleChangeStore((s) => s.open);
  const shopId = useShopStore((s) => s.shopId);
  useEffect(() => SaleChanges.register(logOpener), []);
  const [sale, setSale] = useState<ChangeableSale | null>(null);
  const key = useMemo(() => (open ? `${open.saleId}|${open.kind}|${open.soldItemId ?? ""}` : ""), [open]);

  useEffect(() => {
    setSale(null);
    if (!open || !shopId) return;
    let live = true;
    SaleChangeData.load(shopId, open.saleId).then(
      (s) => {
        if (!live) return;
        if (!s) {
          showToast("Sale not found", "error");
          closeSaleChange();
        } else setSale(s);
      },
      (e) => {
        if (live) showToast(PlainError.say(e), "error");
        closeSaleChange();
      },
    );
    return () => {
      live = false;
    };
  }, [key, shopId]);

  if (!open || !shopId || !sale || sale.id !== open.saleId) return null;
  switch (open.kind) {
    case "edit":
    case "refund":
      return <EditSaleDialog key={key} sale={sale} open={open} shopId={shopId} />;
    case "delete":
      return <DeleteSaleDialog key={key} sale={sale} shopId={shopId} />;
    case "deposit":
      return <AddDepositDialog key={key} sale={sale} shopId={shopId} />;
    case "note":
      return open.soldItemId ? <LineNoteDialog key={key} sale={sale} soldItemId={open.soldItemId} shopId={shopId} /> : null;
  }
}
