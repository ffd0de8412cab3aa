// The drafts' dialogs, over every dashboard page: the product request sheet, a sale's request and a
// stock-received or please-buy list. A screen opens one through `AskSheetActions.open`,
// `SaleAskActions.prepare` or `ReceivedAskActions.open`; the hosts show it.
import { ASK_KIND_LABELS, ASKS_COPY, AskRefund, AskSheetRules, AskWords, sheetNumberRefusal } from "./askRules";
import { AskSheetActions, SaleAskActions, useAsksStore, type AskSheet, type SaleAskDraft } from "./asksStore";
import { Field, People } from "./AskFields";
import { ReceivedAskView } from "./ReceivedDialog";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";

/** The product request sheet: a kind, its fields, who gets it, and the line it sends. */
export function AskSheetView({ sheet }: { sheet: AskSheet }) {
  const preview = AskWords.preview(sheet);
  const ready = AskSheetRules.request({ ...sheet, itemId: sheet.product.id }) !== null;
  if (sheet.sentTo) {
    return (
      <Dialog title={sheet.sentTo} onDismiss={AskSheetActions.close} actions={<Button onClick={AskSheetActions.close}>{ASKS_COPY.done}</Button>}>
        <p>{ASKS_COPY.sentSub}</p>
      </Dialog>
    );
  }
  const noOne = sheet.kind !== null && !sheet.peopleLoading && !sheet.peopleError && sheet.people.length === 0;
  return (
    <Dialog
      title={ASKS_COPY.sheetTitle}
      onDismiss={AskSheetActions.close}
      actions={
        <Button disabled={!ready} busy={sheet.isSending} onClick={() => void AskSheetActions.send()}>
          {sheet.isSending ? ASKS_COPY.sending : ASKS_COPY.send}
        </Button>
      }
    >
      <p className="asks-row-title">{sheet.name}</p>
      <div role="radiogroup" aria-label={ASKS_COPY.request} className="asks-kinds">
        {AskSheetRules.kinds(sheet.product).map((k) => {
          const label = ASK_KIND_LABELS[k as keyof typeof ASK_KIND_LABELS];
          return (
            <button key={k} type="button" role="radio" aria-checked={sheet.kind === k} onClick={() => void AskSheetActions.chooseKind(k)}>
              <span className="asks-row-title">{label.label}</span>
              <span className="asks-row-meta">{label.sub}</span>
            </button>
          );
        })}
      </div>
      {sheet.kind === "pack_price" ? (
        <>
          <Field label={ASKS_COPY.packQty} value={sheet.packQty} error={sheetNumberRefusal(sheet, "packQty")} onChange={(packQty) => AskSheetActions.edit({ packQty })} />
          <Field label={ASKS_COPY.packPrice} value={sheet.packPrice} error={sheetNumberRefusal(sheet, "packPrice")} onChange={(packPrice) => AskSheetActions.edit({ packPrice })} />
        </>
      ) : null}
      {sheet.kind === "restock" ? (
        <Field label={ASKS_COPY.buyQty} value={sheet.buyQty} error={sheetNumberRefusal(sheet, "buyQty")} onChange={(buyQty) => AskSheetActions.edit({ buyQty })} />
      ) : null}
      {sheet.kind ? (
        <Field
          label={sheet.kind === "other" ? ASKS_COPY.otherNote : sheet.kind === "item_hold" ? ASKS_COPY.holdReason : ASKS_COPY.note}
          placeholder={sheet.kind === "item_hold" ? ASKS_COPY.holdPlaceholder : undefined}
          value={sheet.note}
          onChange={(note) => AskSheetActions.edit({ note })}
        />
      ) : null}
      {sheet.kind ? <People people={sheet.people} to={sheet.to} error={sheet.peopleError} onChoose={(to) => AskSheetActions.edit({ to })} /> : null}
      {noOne ? <p className="asks-empty">{ASKS_COPY.nobody}</p> : null}
      {preview && sheet.kind !== "other" ? <p className="asks-row-meta">{preview}</p> : null}
      {sheet.error ? <p role="alert" className="asks-error">{sheet.error}</p> : null}
    </Dialog>
  );
}

/** A request to remove or change a recorded sale: who approves it, and the money that goes back. */
export function SaleAskView({ draft }: { draft: SaleAskDraft }) {
  const to = draft.people.find((p) => p.id === draft.to) ?? null;
  return (
    <Dialog
      title={ASKS_COPY.request}
      onDismiss={SaleAskActions.cancel}
      actions={
        <Button disabled={!draft.to} busy={draft.isSending} onClick={() => void SaleAskActions.send()}>
          {AskRefund.sendLabel(to, draft.back)}
        </Button>
      }
    >
      <People people={draft.people} to={draft.to} error={null} onChoose={SaleAskActions.choose} />
      {draft.error ? <p role="alert" className="asks-error">{draft.error}</p> : null}
    </Dialog>
  );
}

/** Mounted by the requests' hosts: whichever draft is open. */
export function AskDialogs() {
  const sheet = useAsksStore((s) => s.sheet);
  const saleAsk = useAsksStore((s) => s.saleAsk);
  const received = useAsksStore((s) => s.received);
  if (sheet) return <AskSheetView sheet={sheet} />;
  if (saleAsk) return <SaleAskView draft={saleAsk} />;
  if (received) return <ReceivedAskView draft={received} />;
  return null;
}
