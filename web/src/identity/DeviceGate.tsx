import { ShopSwitcherActions } from "../shops/shopsStore";
import { useEffect, useId, useState } from "react";
import { log } from "../log";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { blockingOverlayRef } from "../ui/blockingOverlay";
import { checkButtonText } from "./deviceRules";
import { DeviceGateActions, gateView, isShopOwner, useDeviceGateStore, type DeviceGateState } from "./deviceGateStore";
import { usePageReload } from "../app/pageReload";
import { signOutWithCheck } from "../app/sessionLifecycle";
import { useShopStore } from "./shopStore";
import { TillDevice } from "./tillDevice";
import "./deviceGate.css";


export interface DeviceGateViewProps {
  state: DeviceGateState;
  owner: boolean;
  shopName: string;
  signingOut?: boolean;
  onAdd(): void;
  onSkip(): void;
  onRequest(): void;
  onCheck(): void;
  onSignOut(): void;
}

function Rows({ device }: { device: DeviceGateState["currentDevice"] }) {
  const rows: Array<[string, string | undefined]> = [
    ["Device", device?.device_name],
    ["Platform", device?.platform],
    ["Browser", device?.browser],
    ["OS", device?.os],
  ];
  return (
    <dl className="device-gate-rows">
      {rows
        .filter(([, v]) => !!v)
        .map(([k, v]) => (
          <div key={k} style={{ display: "contents" }}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
    </dl>
  );
}

/** The blocking card for what the gate's state asks of this person; nothing once the device may work. */
export function DeviceGateView(p: DeviceGateViewProps) {
  const titleId = useId();
  const view = gateView(p.state, p.owner);
  if (view.kind === "none") return null;
  let title = "";
  let body: React.ReactNode = null;
  switch (view.kind) {
    case "loading":
      body = (
        <div className="device-gate-loading" role="status" aria-label="Loading">
          <span className="ui-spinner" aria-hidden="true" />
          Loading…
        </div>
      );
      break;
    case "owner-confirmed":
      title = "Device trusted";
      body = (
        <>
          <p>Registered to {p.shopName}. You're all set.</p>
          <div className="device-gate-actions">
            <Button onClick={p.onSkip}>Continue</Button>
          </div>
        </>
      );
      break;
    case "owner-prompt":
      title = "Device not registered";
      body = (
        <>
          <p>This device isn't registered to {p.shopName}. Add it to continue.</p>
          <Rows device={p.state.currentDevice} />
          <div className="device-gate-actions">
            <Button variant="secondary" onClick={p.onSkip}>
              Skip for now
            </Button>
            <Button busy={p.state.requesting} onClick={p.onAdd}>
              {p.state.requesting ? "Adding…" : "Add as trusted device"}
            </Button>
          </div>
        </>
      );
      break;
    case "approved":
      title = "Access granted";
      body = (
        <>
          <p>Your device was approved. Taking you into {p.shopName}</p>
          <div className="device-gate-loading" role="status">
            <span className="ui-spinner" aria-hidden="true" />
            Loading your session
          </div>
        </>
      );
      break;
    case "pending":
      title = "Waiting for approval";
      body = (
        <>
          <p>Request sent. Ask your shop owner to approve this device in their settings.</p>
          <div className="device-gate-actions">
            <Button variant="secondary" disabled={p.state.checking || p.state.cooldownRemaining > 0} onClick={p.onCheck}>
              {checkButtonText(p.state.checking, p.state.cooldownRemaining)}
            </Button>
          </div>
        </>
      );
      break;
    case "request":
      title = "Approval required";
      body = (
        <>
          <p>Each device needs owner approval before accessing {p.shopName}</p>
          <Rows device={p.state.currentDevice} />
          <div className="device-gate-actions">
            <Button busy={p.state.requesting} onClick={p.onRequest}>
              {p.state.requesting ? "Sending…" : "Request access from owner"}
            </Button>
          </div>
        </>
      );
      break;
  }
  return (
    <div className="device-gate" ref={blockingOverlayRef}>
      <section className="device-gate-card" role="dialog" aria-modal="true" aria-labelledby={title ? titleId : undefined} aria-label={title ? undefined : "Checking this device"}>
        <p className="device-gate-shop">{p.shopName}</p>
        {title ? <h2 id={titleId}>{title}</h2> : null}
        {body}
        <footer className="device-gate-footer">
          <Button variant="quiet" onClick={() => ShopSwitcherActions.open()}>
            Switch shop
          </Button>
          <Button variant="quiet" busy={p.signingOut} onClick={p.onSignOut}>
            Sign out
          </Button>
        </footer>
      </section>
    </div>
  );
}

/**
 * Whether the gate applies on this page now, and where its marker says it stands. A page whose
 * reload is due asks nothing: the new page asks, and keeps the answer.
 */
export function gateStanding(p: {
  till: boolean;
  reloadDue: boolean;
  shopId: string | null;
  userId: string | null;
  state: DeviceGateState;
  owner: boolean;
}): { live: boolean; status: string; view: string } {
  if (p.till) return { live: false, status: "off", view: "none" };
  const live = !p.reloadDue && !!p.shopId && !!p.userId && p.state.shopId === p.shopId;
  if (!live) return { live, status: "checking", view: "none" };
  return { live, status: p.state.checking ? "checking" : p.state.status, view: gateView(p.state, p.owner).kind };
}

/** Keeps unknown computers out of the selected shop; never shown on a paired till. */
export function DeviceGate() {
  const shopId = useShopStore((s) => s.shopId);
  const shop = useShopStore((s) => s.shop);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const state = useDeviceGateStore();
  const [signingOut, setSigningOut] = useState(false);
  const till = TillDevice.isTill();
  useEffect(() => {
    if (till || !shopId || !userId) return;
    void DeviceGateActions.begin(shopId);
  }, [till, shopId, userId]);
  useEffect(() => (till ? undefined : DeviceGateActions.watchLocalChanges()), [till]);
  const reloadDue = usePageReload((s) => s.due);
  const { live, status, view } = gateStanding({ till, reloadDue, shopId, userId, state, owner: isShopOwner() });
  const owner = live && isShopOwner();
  // Screen tests read where the gate stands: its status ("off" where it never applies) and what it shows.
  const marker = <span hidden data-device-gate={status} data-device-gate-view={view} />;
  if (!live || !shopId) return marker;
  return (
    <>
    {marker}
    <DeviceGateView
      state={state}
      owner={owner}
      shopName={shop && typeof shop.name === "string" ? shop.name : ""}
      signingOut={signingOut}
      onAdd={() => void DeviceGateActions.request(shopId, true)}
      onSkip={() => DeviceGateActions.dismissOwner(shopId)}
      onRequest={() => void DeviceGateActions.request(shopId, false)}
      onCheck={() => void DeviceGateActions.refresh(shopId)}
      onSignOut={() => {
        setSigningOut(true);
        signOutWithCheck()
          .catch((e) => log.error("Sign-out failed", e))
          .finally(() => setSigningOut(false));
      }}
    />
    </>
  );
}
