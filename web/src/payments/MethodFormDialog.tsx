// Creating a payment method, or editing one (its type stays as it was created).
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { failureText } from "./paymentMethodStore";
import { PaymentMethodsRepo } from "./paymentMethodsRepo";
import { checkDraft, formFields, METHOD_FORM_TEXTS as T, type MethodDraft, type MethodSave, type MethodType, type PaymentMethod } from "./paymentRules";

interface Props {
  shopId: string;
  editing: PaymentMethod | null;
  busy: boolean;
  error: string | null;
  onCancel(): void;
  onSave(save: MethodSave): void;
}

const draftOf = (m: PaymentMethod | null): MethodDraft => ({
  id: m?.id ?? null, name: m?.name ?? "", typeId: m?.type.id ?? "", bankCode: m?.bank_code ?? "", acctNo: m?.acct_no ?? "",
  terminalId: m?.terminal_id ?? "", isActive: m?.is_active ?? true,
});

export function MethodFormDialog({ shopId, editing, busy, error, onCancel, onSave }: Props) {
  const [d, setD] = useState<MethodDraft>(() => draftOf(editing));
  const [types, setTypes] = useState<MethodType[]>(editing ? [editing.type] : []);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    if (editing) return;
    PaymentMethodsRepo.types(shopId)
      .then((t) => {
        setTypes(t);
        setD((x) => (x.typeId ? x : { ...x, typeId: t[0]?.id ?? "" }));
      })
      .catch((e) => setProblem(failureText(e)));
  }, [shopId, editing]);
  const code = types.find((t) => t.id === d.typeId)?.code ?? "";
  const f = formFields(code);
  const set = (p: Partial<MethodDraft>) => setD((x) => ({ ...x, ...p }));
  const submit = () => {
    const checked = checkDraft(d, code);
    if ("error" in checked) return setProblem(checked.error);
    setProblem(null);
    onSave(checked.save);
  };
  return (
    <Dialog
      title={editing ? T.editTitle : T.newTitle}
      onDismiss={busy ? undefined : onCancel}
      actions={
        <>
          <Button variant="secondary" disabled={busy} onClick={onCancel}>
            {T.cancel}
          </Button>
          <Button busy={busy} disabled={d.name.trim() === "" || d.typeId === ""} onClick={submit}>
            {editing ? T.save : T.create}
          </Button>
        </>
      }
    >
      <form
        className="payments-form"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <label className="payments-field">
          {T.name}
          <input autoFocus placeholder={T.namePlaceholder} value={d.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <label className="payments-field">
          {T.type}
          <select value={d.typeId} disabled={!!editing} onChange={(e) => set({ typeId: e.target.value })}>
            {types.map((t) => (
              <option key={t.id} value={t.id}>
                {t.label}
              </option>
            ))}
          </select>
          {editing ? <small className="payments-muted">{T.typeFixed}</small> : null}
        </label>
        {f.bank ? (
          <label className="payments-field">
            {T.bank}
            <input placeholder={T.bankPlaceholder} value={d.bankCode} onChange={(e) => set({ bankCode: e.target.value })} />
          </label>
        ) : null}
        {f.account ? (
          <label className="payments-field">
            {T.account}
            <input inputMode="numeric" data-digits="code" placeholder={T.accountPlaceholder} value={d.acctNo} onChange={(e) => set({ acctNo: e.target.value.replace(/\D/g, "") })} />
          </label>
        ) : null}
        {f.terminal ? (
          <label className="payments-field">
            {T.terminal}
            <input placeholder={T.terminalPlaceholder} value={d.terminalId} onChange={(e) => set({ terminalId: e.target.value })} />
          </label>
        ) : null}
        {editing ? (
          <label className="payments-switch">
            <input type="checkbox" role="switch" checked={d.isActive} onChange={(e) => set({ isActive: e.target.checked })} />
            <span>
              {T.active}
              <br />
              <small className="payments-muted">{T.activeHint}</small>
            </span>
          </label>
        ) : null}
        {problem || error ? <p className="payments-error" role="alert">{problem ?? error}</p> : null}
      </form>
    </Dialog>
  );
}
