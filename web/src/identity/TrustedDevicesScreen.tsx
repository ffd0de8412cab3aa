import { useEffect, useState } from "react";
import { ACTION_RULES, ruleHolds } from "../app/navigation";
import { useShopMasks } from "../app/useSectionAccess";
import { Button } from "../ui/Button";
import { DEVICE_STATUS_LABEL, ShopDeviceStatus, type ShopDevice } from "./deviceRules";
import {
  DevicesActions, ShopDeviceLoads, ShopDeviceMutations, ShopDeviceRealtime, useShopDevicesUiStore, type ShopDevicesUiState,
} from "./shopDevicesStore";
import { useShopStore } from "./shopStore";
import "./trustedDevices.css";

export interface TrustedDevicesViewProps {
  state: ShopDevicesUiState;
  now: number;
  confirmingDelete: string | null;
  /** Trust, revoke and delete: for those who may change staff; reading the list needs only a read. */
  mayChange: boolean;
  onRefresh(): void;
  onToggleUntrusted(): void;
  onTrust(id: string): void;
  onRevoke(id: string): void;
  onAskDelete(id: string | null): void;
  onDelete(id: string): void;
}

function DeviceRow({ d, p }: { d: ShopDevice; p: TrustedDevicesViewProps }) {
  const status = ShopDeviceStatus.of(d);
  const details = ShopDeviceStatus.details(d);
  const s = p.state;
  const busy = s.isTrustingDevice === d.id || s.isRevokingDevice === d.id || s.isDeletingDevice === d.id;
  return (
    <li className="trusted-device" aria-label={d.device_name}>
      <div>
        <div className="trusted-device-name">{d.device_name}</div>
        <div className="trusted-device-meta">
          {details ? `${details} · ` : ""}
          {ShopDeviceStatus.lastSeen(d.last_seen_at, p.now)}
        </div>
      </div>
      <span className={`trusted-device-status trusted-device-status-${status}`}>{DEVICE_STATUS_LABEL[status]}</span>
      {p.mayChange ? <div className="trusted-device-actions">
        {status === "trusted" ? (
          <Button variant="secondary" busy={s.isRevokingDevice === d.id} disabled={busy} onClick={() => p.onRevoke(d.id)} aria-label={`Revoke ${d.device_name}`}>
            Revoke
          </Button>
        ) : (
          <Button busy={s.isTrustingDevice === d.id} disabled={busy} onClick={() => p.onTrust(d.id)} aria-label={`Trust ${d.device_name}`}>
            Trust
          </Button>
        )}
        {p.confirmingDelete === d.id ? (
          <>
            <Button variant="danger" busy={s.isDeletingDevice === d.id} disabled={busy} onClick={() => p.onDelete(d.id)} aria-label={`Delete ${d.device_name}?`}>
              Delete?
            </Button>
            <Button variant="quiet" onClick={() => p.onAskDelete(null)}>
              Cancel
            </Button>
          </>
        ) : (
          <Button variant="quiet" disabled={busy} onClick={() => p.onAskDelete(d.id)} aria-label={`Delete ${d.device_name}`}>
            Delete
          </Button>
        )}
      </div> : null}
    </li>
  );
}

export function TrustedDevicesView(p: TrustedDevicesViewProps) {
  const trusted = p.state.devices.filter((d) => ShopDeviceStatus.isTrusted(d));
  const others = p.state.devices.filter((d) => !ShopDeviceStatus.isTrusted(d));
  return (
    <section className="trusted-devices" aria-labelledby="trusted-devices-title">
      <div className="trusted-devices-head">
        <div>
          <h1 id="trusted-devices-title">Trusted Devices</h1>
          <p>Manage computers and browsers approved to access this shop</p>
        </div>
        <Button variant="secondary" busy={p.state.isLoading} onClick={p.onRefresh} aria-label="Refresh devices">
          Refresh
        </Button>
      </div>
      {trusted.length === 0 ? (
        <p className="trusted-devices-empty">No trusted devices yet</p>
      ) : (
        <ul className="trusted-devices-list" aria-label="Trusted devices">
          {trusted.map((d) => (
            <DeviceRow key={d.id} d={d} p={p} />
          ))}
        </ul>
      )}
      {others.length > 0 ? (
        <>
          <Button variant="quiet" className="trusted-devices-toggle" aria-expanded={p.state.isUntrustedExpanded} onClick={p.onToggleUntrusted}>
            <span aria-hidden="true">{p.state.isUntrustedExpanded ? "▾" : "▸"}</span> Untrusted devices
          </Button>
          {p.state.isUntrustedExpanded ? (
            <ul className="trusted-devices-list" aria-label="Untrusted devices">
              {others.map((d) => (
                <DeviceRow key={d.id} d={d} p={p} />
              ))}
            </ul>
          ) : null}
        </>
      ) : null}
    </section>
  );
}

/** The settings screen of the shop's devices. */
export function TrustedDevicesScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const state = useShopDevicesUiStore();
  const [confirming, setConfirming] = useState<string | null>(null);
  const masks = useShopMasks();
  useEffect(() => {
    if (!shopId) return;
    void ShopDeviceLoads.list(shopId);
    const stop = ShopDeviceRealtime.watch(shopId, (id) => void ShopDeviceLoads.list(id, true));
    return () => {
      stop();
      ShopDeviceLoads.clear();
    };
  }, [shopId]);
  if (!shopId) return null;
  return (
    <TrustedDevicesView
      state={state}
      now={Date.now()}
      confirmingDelete={confirming}
      mayChange={masks !== null && ruleHolds(ACTION_RULES.trustedDevicesEdit!, masks)}
      onRefresh={() => void ShopDeviceLoads.list(shopId)}
      onToggleUntrusted={DevicesActions.toggleUntrustedExpanded}
      onTrust={(id) => void ShopDeviceMutations.trust(shopId, id)}
      onRevoke={(id) => void ShopDeviceMutations.revoke(shopId, id)}
      onAskDelete={setConfirming}
      onDelete={(id) => {
        setConfirming(null);
        void ShopDeviceMutations.remove(shopId, id);
      }}
    />
  );
}
