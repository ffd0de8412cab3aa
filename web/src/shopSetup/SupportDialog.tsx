// "Help and support": a topic and a message to the maker, answered by e-mail.
import { useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { SupportActions, useSupportStore } from "./supportStore";
import { messageLength, SUPPORT_COPY as T, SUPPORT_MESSAGE_MAX, SUPPORT_TOPICS, type SupportTopic } from "./supportRules";
import "./shopSetup.css";

/** Mounted once in the dashboard; shows while the support form is open. */
export function SupportDialog() {
  const s = useSupportStore();
  const shopId = useShopStore((x) => x.shopId);
  const [error, setError] = useState<string | null>(null);
  if (!s.open) return null;
  const close = () => {
    setError(null);
    SupportActions.close();
  };
  const send = async () => {
    const r = await SupportActions.send(shopId);
    if (r.ok) {
      setError(null);
      showToast(T.sent);
      SupportActions.close();
    } else if (r.error) setError(r.error);
  };
  return (
    <Dialog
      title={T.title}
      onDismiss={s.isSending ? undefined : close}
      actions={
        <>
          <Button variant="secondary" disabled={s.isSending} onClick={close}>
            {T.cancel}
          </Button>
          <Button busy={s.isSending} onClick={() => void send()}>
            {T.send}
          </Button>
        </>
      }
    >
      <p className="setup-muted">{T.intro}</p>
      <div className="support-form">
        <label>
          {T.topic}
          <select value={s.topic} onChange={(e) => SupportActions.setTopic(e.target.value as SupportTopic)}>
            {SUPPORT_TOPICS.map(([id, label]) => (
              <option key={id} value={id}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label>
          {T.message}
          <textarea placeholder={T.placeholder} value={s.message} onChange={(e) => SupportActions.setMessage(e.target.value)} />
        </label>
        <span className="support-count">{`${messageLength(s.message)} / ${SUPPORT_MESSAGE_MAX}`}</span>
        {error ? <p className="support-error" role="alert">{error}</p> : null}
      </div>
    </Dialog>
  );
}
