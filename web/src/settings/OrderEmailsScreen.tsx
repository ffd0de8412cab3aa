// "Order emails": which marketplace order e-mails the shop gets and who gets them. A new address is
// confirmed with the 6-digit code sent to it before it receives anything.
import { useCallback, useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { EditGate } from "./EditGate";
import { SettingsPage } from "./SettingsPage";
import { ORDER_EMAIL_SWITCHES, ORDER_EMAIL_TEXTS as T, OrderEmailsApi, limitText, type OrderEmailRecipient, type OrderEmails } from "./orderEmailsApi";
import { PlainError } from "../api/errors";

const UPDATE = 4;
const said = (e: unknown) => (e instanceof Error ? PlainError.own(e, T.failed) : T.failed);

export function OrderEmailsScreen({ onBack }: { onBack(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const [state, setState] = useState<OrderEmails | null>(null);
  const [failed, setFailed] = useState(false);
  const [email, setEmail] = useState("");
  const [confirming, setConfirming] = useState<OrderEmailRecipient | null>(null);
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);

  const load = useCallback(() => {
    if (!shopId) return;
    OrderEmailsApi.get(shopId).then((s) => (setState(s), setFailed(false)), () => setFailed(true));
  }, [shopId]);
  useEffect(load, [load]);

  const run = async (work: () => Promise<void>, done: string) => {
    setBusy(true);
    try {
      await work();
      showToast(done);
    } catch (e) {
      showToast(said(e), "error");
    } finally {
      setBusy(false);
    }
  };

  const atLimit = !!state && state.recipients.length >= state.max_recipients;

  return (
    <SettingsPage title={T.title} subtitle={T.intro} onBack={onBack}>
      {failed ? <p className="settings-error" role="alert">{T.loadFailed}</p> : null}
      {state && shopId ? (
        <>
          <section className="settings-card" aria-label={T.which}>
            <h2>{T.which}</h2>
            {ORDER_EMAIL_SWITCHES.map((s) => (
              <label key={s.key} className="settings-choice">
                <input
                  type="checkbox" role="switch" aria-label={s.label} checked={state[s.key]}
                  onChange={(e) => void run(async () => setState(await OrderEmailsApi.setSwitches(shopId, { [s.key]: e.target.checked })), T.saved)}
                />
                <span>{s.label}<small>{s.hint}</small></span>
              </label>
            ))}
          </section>
          <section className="settings-card" aria-label={T.who}>
            <h2>{T.who}</h2>
            <ul className="settings-list">
              <li>
                <span className="settings-grow"><strong>{T.ownerTitle}</strong><br /><span className="settings-muted">{state.owner_email ?? ""}</span></span>
              </li>
              <li><span className="settings-muted">{T.ownerNote}</span></li>
              {state.recipients.length === 0 ? <li className="settings-muted">{T.none}</li> : null}
              {state.recipients.map((r) => (
                <li key={r.id}>
                  <span className="settings-grow">{r.email}{r.verified ? "" : <><br /><span className="settings-muted">{T.waiting}</span></>}</span>
                  {r.verified ? null : <Button variant="secondary" onClick={() => (setCode(""), setConfirming(r))}>Enter code</Button>}
                  <EditGate resource="store_settings" mask={UPDATE} quiet>
                    <Button variant="quiet" onClick={() => void run(async () => (await OrderEmailsApi.remove(shopId, r.id), load()), T.removed)}>Remove</Button>
                  </EditGate>
                </li>
              ))}
            </ul>
            <EditGate resource="store_settings" mask={UPDATE}>
              {atLimit ? (
                <p className="settings-muted">{limitText(state.max_recipients)}</p>
              ) : (
                <div className="settings-actions">
                  <input className="settings-input settings-grow" type="email" aria-label="Email" placeholder="name@example.com" value={email} onChange={(e) => setEmail(e.target.value)} />
                  <Button
                    busy={busy} disabled={email.trim() === ""}
                    onClick={() => void run(async () => {
                      const added = await OrderEmailsApi.add(shopId, email.trim());
                      setEmail("");
                      load();
                      setCode("");
                      setConfirming(added);
                    }, T.codeSent)}
                  >
                    Add email
                  </Button>
                </div>
              )}
            </EditGate>
          </section>
        </>
      ) : null}
      {confirming && shopId ? (
        <Dialog
          title="Enter code"
          onDismiss={() => setConfirming(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setConfirming(null)}>Cancel</Button>
              <Button
                busy={busy} disabled={!/^\d{6}$/.test(code)}
                onClick={() => void run(async () => (await OrderEmailsApi.verify(shopId, confirming.id, code), setConfirming(null), load()), T.confirmed)}
              >
                Confirm
              </Button>
            </>
          }
        >
          <p>{`Enter the 6-digit code we sent to ${confirming.email}`}</p>
          <p className="settings-muted">{T.codeNote}</p>
          <input className="settings-input" inputMode="numeric" data-digits="code" maxLength={6} aria-label="Code" value={code} onChange={(e) => setCode(e.target.value.replace(/\D/g, "").slice(0, 6))} />
        </Dialog>
      ) : null}
    </SettingsPage>
  );
}
