// The `shopHandover` section: the owner offers the shop to someone who works in it and can stop the
// handover until it completes; anyone sees the handovers offered to them and accepts or declines.
// Starting and accepting need a fresh e-mailed code.
import { useEffect, useState } from "react";
import { StartupActions, useStartupStore } from "../app/startupStore";
import { CodeBoxes } from "../identity/CodeBoxes";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { StaffPicker, useStaffStore } from "../staff/staffPicker";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { CODE_LENGTH, OwnershipRules as CodeRules } from "../ownership/ownershipRules";
import { OwnershipCodeActions, useOwnershipStore } from "../ownership/ownershipStore";
import { HANDOVER_COPY, OwnershipRules, type Handover } from "./handoverRules";
import { TransferActions, type ActionResult } from "./transferActions";
import "./shopHandover.css";

const boxesOf = (code: string) => Array.from({ length: CODE_LENGTH }, (_, i) => code[i] ?? "");

function say(r: ActionResult | null): void {
  if (r) showToast(r.text, r.ok ? "info" : "error");
}

/** An ownership change lands: say so and read the shop's start-up data (role, rights) again. */
function announce(text: string | null): void {
  if (!text) return;
  showToast(text);
  void StartupActions.load();
}

function CodeStep({ children }: { children: React.ReactNode }) {
  const s = useOwnershipStore();
  if (s.codeStep !== "sent") {
    return (
      <div className="handover-code">
        <p className="handover-muted">A 6-digit code will be sent to your registered email address.</p>
        <div className="handover-actions">
          <Button busy={s.codeStep === "sending"} onClick={() => void OwnershipCodeActions.sendCode()}>
            {s.codeStep === "sending" ? "Sending…" : "Send verification code"}
          </Button>
        </div>
      </div>
    );
  }
  return (
    <div className="handover-code">
      <CodeBoxes
        label="Verification digit"
        digits={boxesOf(s.code)}
        disabled={s.isSubmitting}
        onChange={(d) => OwnershipCodeActions.setCode(d.join(""))}
        onPaste={(text) => CodeRules.cleanCode(text)}
      />
      <div className="handover-actions">
        {children}
        <Button variant="quiet" onClick={() => void OwnershipCodeActions.sendCode()}>
          Resend code
        </Button>
      </div>
    </div>
  );
}

function Errors() {
  const error = useOwnershipStore((s) => s.error);
  return error ? (
    <p className="handover-error" role="alert">
      {error}
    </p>
  ) : null;
}

function LiveHandover({ shopId, live }: { shopId: string; live: Handover }) {
  const busy = useOwnershipStore((s) => s.busyTransferId === live.id);
  const [asking, setAsking] = useState(false);
  const note = OwnershipRules.ownerNote(live);
  const stop = async () => {
    setAsking(false);
    say(await TransferActions.stop(shopId, live.id));
  };
  return (
    <section className="handover-card" data-testid="handover-live">
      <p className="handover-status">{OwnershipRules.statusText(live, "owner", Date.now())}</p>
      {note ? <p className="handover-note">{note}</p> : null}
      {OwnershipRules.inProgress(live) ? (
        <div className="handover-actions">
          <Button variant="danger" busy={busy} onClick={() => setAsking(true)}>
            {HANDOVER_COPY.stopYes}
          </Button>
        </div>
      ) : null}
      {asking ? (
        <Dialog
          title={HANDOVER_COPY.stopTitle}
          onDismiss={() => setAsking(false)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setAsking(false)}>
                {HANDOVER_COPY.stopNo}
              </Button>
              <Button variant="danger" onClick={() => void stop()}>
                {HANDOVER_COPY.stopYes}
              </Button>
            </>
          }
        >
          <p>{HANDOVER_COPY.stopBody(live.to_name)}</p>
        </Dialog>
      ) : null}
    </section>
  );
}

function StartHandover({ shopId, myId }: { shopId: string; myId: string | null }) {
  const s = useOwnershipStore();
  const staff = useStaffStore();
  const people = staff.staffIds.filter((id) => id !== myId).map((id) => ({ id, name: staff.staffMap[id]!.fullName, role: staff.staffMap[id]!.roleName }));
  if (staff.isFetching && people.length === 0) return <p className="handover-muted">Loading…</p>;
  if (people.length === 0) return <p className="handover-muted">{HANDOVER_COPY.nobody}</p>;
  const start = async () => say(await TransferActions.start(shopId, people));
  return (
    <section className="handover-card">
      <div className="handover-people" role="radiogroup" aria-label="New owner">
        {people.map((p) => (
          <label key={p.id}>
            <input type="radio" name="handover-person" aria-label={p.name || "Unnamed"} checked={s.pickedUserId === p.id} onChange={() => TransferActions.pick(p.id)} />
            {p.name || "Unnamed"}
            <small>{p.role}</small>
          </label>
        ))}
      </div>
      {s.pickedUserId ? (
        <CodeStep>
          <Button busy={s.isSubmitting} onClick={() => void start()}>
            Hand over shop
          </Button>
        </CodeStep>
      ) : null}
      <Errors />
    </section>
  );
}

function Offer({ offer }: { offer: Handover }) {
  const s = useOwnershipStore();
  const [accepting, setAccepting] = useState(false);
  const pending = offer.status === "pending";
  const busy = s.busyTransferId === offer.id;
  const accept = async () => {
    const r = await TransferActions.accept(offer.id);
    if (r) setAccepting(false);
    say(r);
  };
  return (
    <section className="handover-card" data-testid="handover-offer">
      {offer.shop_name ? <h2>{offer.shop_name}</h2> : null}
      <p className="handover-status">{OwnershipRules.statusText(offer, "offered", Date.now())}</p>
      {pending && !accepting ? (
        <div className="handover-actions">
          <Button onClick={() => setAccepting(true)}>Accept</Button>
          <Button variant="secondary" busy={busy} onClick={() => void TransferActions.decline(offer.id).then(say)}>
            Decline
          </Button>
        </div>
      ) : null}
      {pending && accepting ? (
        <>
          <CodeStep>
            <Button busy={busy} onClick={() => void accept()}>
              Accept
            </Button>
          </CodeStep>
          <Errors />
        </>
      ) : null}
    </section>
  );
}

/** The section on its own, or `embedded` as one part of a page with its own title ("Shops and account"). */
export function ShopHandoverScreen({ embedded = false }: { embedded?: boolean }) {
  const shopId = useShopStore((s) => s.shopId);
  const data = useStartupStore((s) => s.data);
  const myId = useAuthStore((s) => s.session?.user.id ?? null);
  const s = useOwnershipStore();
  const hasShop = !!data?.shop;
  const isOwner = hasShop && data!.shop!.owner_id === data!.userId;

  useEffect(() => {
    OwnershipCodeActions.resetForm();
    void TransferActions.loadMine().then(announce);
    // The shop may change hands while the screen is open: look again when the window comes back.
    const again = () => void TransferActions.loadMine().then(announce);
    window.addEventListener("focus", again);
    return () => {
      window.removeEventListener("focus", again);
      OwnershipCodeActions.resetForm();
    };
  }, []);
  useEffect(() => {
    if (shopId && hasShop && !isOwner) announce(TransferActions.ownerGone(shopId));
    if (!shopId || !isOwner) return;
    void TransferActions.loadShop(shopId).then(announce);
    void StaffPicker.load(shopId, true);
  }, [shopId, isOwner, hasShop]);

  const live = s.shopTransfers?.live ?? null;
  const offers = s.myTransfers.filter((t) => t.status !== "cancelled" && t.status !== "declined");
  const Frame = embedded ? "section" : "main";
  const Title = embedded ? "h2" : "h1";
  return (
    <Frame className={embedded ? "handover-screen handover-part" : "screen handover-screen"} data-page="Hand over shop">
      <Title>Hand over shop</Title>
      {offers.map((o) => (
        <Offer key={o.id} offer={o} />
      ))}
      {shopId && isOwner ? (
        live ? (
          <LiveHandover shopId={shopId} live={live} />
        ) : s.shopTransfersStatus === "ready" ? (
          <StartHandover shopId={shopId} myId={myId} />
        ) : s.shopTransfersStatus === "failed" ? (
          <p className="handover-error">{HANDOVER_COPY.fallback}</p>
        ) : null
      ) : null}
      {!isOwner && offers.length === 0 && s.myTransfersStatus === "ready" ? <p className="handover-muted">Only the shop's owner can do this.</p> : null}
    </Frame>
  );
}
