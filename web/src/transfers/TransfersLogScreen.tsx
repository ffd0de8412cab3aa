// The transfer log (section `transferLogs`): key figures, filters, 25 transfers at a time and a
// transfer's detail with its edit and deletion. It reads again when transfers arrive on this device.
import { useEffect, useState } from "react";
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { actingUserId } from "../staff/actingUser";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { LocationSelect } from "./LocationSelect";
import { DeleteTransferDialog, EditTransferDialog } from "./TransferDialogs";
import { transferLocations, type TransferLocation } from "./transferLocations";
import { TRANSFERS_LOG_DAYS } from "./transfersRepo";
import { TransfersLogActions, useTransfersLogStore } from "./transfersLogStore";
import "./transfers.css";
import { ExportButton } from "../exports/ExportSheet";
import { ListExportFilters } from "../exports/listExportFilters";
import { dateText } from "../ui/dateFormats";
import { NumberFilterBox } from "../ui/NumberFilterBox";

const UPDATE = 4;
const DELETE = 8;
const DAY_MS = 86_400_000;

const when = (iso: string) => dateText(new Date(iso), "en-NG", { day: "numeric", month: "short", year: "numeric", hour: "numeric", minute: "2-digit" });
const dayInput = (iso: string | null) => (iso ? iso.slice(0, 10) : "");
const fromDay = (day: string, end = false) => (day ? new Date(`${day}T${end ? "23:59:59.999" : "00:00:00"}`).toISOString() : null);

function scope(shopId: string | null): { shopId: string; userId: string } | null {
  const userId = actingUserId();
  return shopId && userId ? { shopId, userId } : null;
}

export function TransfersLogScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const s = useTransfersLogStore();
  const mask = useResourceMask("transfers") ?? 0;
  const [locations, setLocations] = useState<TransferLocation[]>([]);
  const [dialog, setDialog] = useState<"edit" | "delete" | null>(null);

  const reload = () => {
    const sc = scope(shopId);
    if (sc) void TransfersLogActions.load(sc);
  };
  useEffect(reload, [shopId, s.filters]);
  useEffect(() => {
    const readLocations = () => shopId && void transferLocations(shopId).then(setLocations, () => setLocations([]));
    readLocations();
    // Transfers and locations reach this device through sync: show them as they arrive.
    const offs = ["inventory_transfers", "transfer_items"].map((t) => localEventBus.on(t, reload));
    offs.push(localEventBus.on("shop_locations", readLocations));
    return () => offs.forEach((off) => off());
  }, [shopId]);

  const earliest = new Date(Date.now() - TRANSFERS_LOG_DAYS * DAY_MS).toISOString().slice(0, 10);
  const today = new Date().toISOString().slice(0, 10);
  const close = () => {
    setDialog(null);
    void TransfersLogActions.open(shopId ?? "", null);
  };

  return (
    <main className="screen transfers-screen" data-page="Transfers Log">
      <header className="transfers-head">
        <h1>Transfers Log</h1>
        <ExportButton resource="transfers" filters={ListExportFilters.transfers(s.filters)} />
        <p>All stock movements across your shop</p>
      </header>
      <section className="transfers-figures">
        <div className="transfers-figure">
          <span>Total Transfers</span>
          <strong>{s.totals.totalTransfers}</strong>
        </div>
        <div className="transfers-figure">
          <span>Items Moved</span>
          <strong>{s.totals.itemsMoved}</strong>
        </div>
      </section>
      <section className="transfers-filters">
        <label>
          From
          <input type="date" min={earliest} max={today} value={dayInput(s.filters.start)} onChange={(e) => TransfersLogActions.setFilters({ start: fromDay(e.target.value) })} />
        </label>
        <label>
          To
          <input type="date" min={earliest} max={today} value={dayInput(s.filters.end)} onChange={(e) => TransfersLogActions.setFilters({ end: fromDay(e.target.value, true) })} />
        </label>
        <LocationSelect label="From location" none="All locations" locations={locations} value={s.filters.fromLocationId} onChange={(id) => TransfersLogActions.setFilters({ fromLocationId: id })} />
        <LocationSelect label="To location" none="All locations" locations={locations} value={s.filters.toLocationId} onChange={(id) => TransfersLogActions.setFilters({ toLocationId: id })} />
        <fieldset className="transfers-range">
          <legend>Items range</legend>
          <NumberFilterBox whole label="Fewest items" placeholder="Min" value={s.filters.minItems ?? null} onValue={(minItems) => TransfersLogActions.setFilters({ minItems })} />
          <NumberFilterBox whole label="Most items" placeholder="Max" value={s.filters.maxItems ?? null} onValue={(maxItems) => TransfersLogActions.setFilters({ maxItems })} />
        </fieldset>
      </section>
      {s.error ? (
        <p className="transfers-empty" role="alert">
          {s.error}
        </p>
      ) : s.rows.length === 0 && !s.loading ? (
        <div className="transfers-empty">
          <strong>No transfers</strong>
          <p>Try other filters or dates</p>
        </div>
      ) : (
        <table className="transfers-table">
          <thead>
            <tr>
              <th>Date / Time</th>
              <th>From</th>
              <th>To</th>
              <th>Transferred by</th>
              <th>Items</th>
            </tr>
          </thead>
          <tbody>
            {s.rows.map((r) => (
              <tr key={r.id} onClick={() => shopId && void TransfersLogActions.open(shopId, r.id)}>
                <td>{when(r.createdAt)}</td>
                <td>{r.fromName ?? ""}</td>
                <td>{r.toName ?? ""}</td>
                <td>{r.userName ?? ""}</td>
                <td>{r.itemCount}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {s.hasMore ? (
        <Button variant="secondary" busy={s.loading} onClick={() => scope(shopId) && void TransfersLogActions.load(scope(shopId)!, true)}>
          Load more
        </Button>
      ) : null}
      {s.openId && !dialog ? (
        <Dialog
          title="Transfer Details"
          onDismiss={close}
          actions={
            <>
              {s.detail && mask & DELETE ? (
                <Button variant="danger" onClick={() => setDialog("delete")}>
                  Delete
                </Button>
              ) : null}
              {s.detail && mask & UPDATE ? (
                <Button variant="secondary" onClick={() => setDialog("edit")}>
                  Edit
                </Button>
              ) : null}
              <Button variant="secondary" onClick={close}>
                Close
              </Button>
            </>
          }
        >
          {s.detailError ? <p role="alert">{s.detailError}</p> : null}
          {s.detail ? (
            <>
              <dl className="transfer-facts">
                <div>
                  <dt>From</dt>
                  <dd>{s.detail.fromName ?? ""}</dd>
                </div>
                <div>
                  <dt>To</dt>
                  <dd>{s.detail.toName ?? ""}</dd>
                </div>
                <div>
                  <dt>Transferred by</dt>
                  <dd>{s.detail.userName ?? ""}</dd>
                </div>
                <div>
                  <dt>Date</dt>
                  <dd>{when(s.detail.createdAt)}</dd>
                </div>
              </dl>
              <ul className="transfer-lines">
                {s.detail.items.map((i) => (
                  <li key={i.id} className="transfer-line">
                    <span className="transfer-line-name">
                      <strong>{i.productName ?? ""}</strong>
                      {i.optionName ? <small>{i.optionName}</small> : null}
                    </span>
                    <span>{`× ${i.quantityMoved}`}</span>
                  </li>
                ))}
              </ul>
            </>
          ) : null}
        </Dialog>
      ) : null}
      {dialog === "edit" && s.detail && shopId ? (
        <EditTransferDialog
          shopId={shopId}
          detail={s.detail}
          onClose={() => setDialog(null)}
          onDone={(d) => {
            setDialog(null);
            if (d) TransfersLogActions.edited(d);
          }}
        />
      ) : null}
      {dialog === "delete" && s.detail && shopId ? (
        <DeleteTransferDialog
          shopId={shopId}
          detail={s.detail}
          onClose={() => setDialog(null)}
          onDone={() => {
            setDialog(null);
            TransfersLogActions.deleted(s.detail!.id);
          }}
        />
      ) : null}
    </main>
  );
}
