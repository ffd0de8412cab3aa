// One customer opened from the list: their details, sales of the last 30 days, what they owe and the
// deposit panel, their purchase history, and the edit, (de)activate and archive actions.
import { useCallback, useEffect, useState } from "react";
import { Helpers } from "../selling/money";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { CustomerFormDialog } from "./CustomerFormDialog";
import { CustomersListPullRepo, type CustomerDetail, type CustomerListRow } from "./CustomersListPullRepo";
import { CustomersMutationsRepo, type CustomerScope } from "./CustomersMutationsRepo";
import { DepositPanel } from "./DepositPanel";
import { PurchaseHistory } from "./PurchaseHistory";
import { dateText } from "../ui/dateFormats";
import { PlainError } from "../api/errors";

export const dayText = (iso: string | null) => (iso ? dateText(new Date(iso), "en-GB", { day: "numeric", month: "short", year: "numeric" }) : "—");

interface Props {
  scope: CustomerScope;
  row: CustomerListRow;
  onChanged(): void;
  onClosed(): void;
}

export function CustomerPanel({ scope, row, onChanged, onClosed }: Props) {
  const [detail, setDetail] = useState<CustomerDetail | null>(null);
  const [owed, setOwed] = useState<number | null>(null);
  const [settling, setSettling] = useState(false);
  const [editing, setEditing] = useState(false);
  const [asking, setAsking] = useState<null | "active" | "archive">(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(() => {
    void CustomersListPullRepo.getCustomerDetailsWithSales(scope.shopId, row.id).then(setDetail, () => setDetail(null));
    void CustomersListPullRepo.getCustomerTotalOwing(scope.shopId, row.id).then(setOwed, () => setOwed(null));
  }, [scope.shopId, row.id]);
  useEffect(() => {
    setSettling(false);
    load();
  }, [load]);
  useLocalDbRefresh({ customers: load, sales: load });

  const top = Math.max(1, ...(detail?.sales.map((d) => d.total) ?? [1]));
  const setActive = async () => {
    setBusy(true);
    try {
      await CustomersMutationsRepo.setActive(scope, row.id, !row.isActive);
      showToast(row.isActive ? "Customer deactivated" : "Customer activated");
      onChanged();
    } catch (e) {
      showToast(PlainError.own(e), "error");
    } finally {
      setBusy(false);
      setAsking(null);
    }
  };
  const archive = async () => {
    setBusy(true);
    try {
      await CustomersMutationsRepo.archive(scope, row.id);
      showToast("Customer archived");
      onChanged();
      onClosed();
    } catch (e) {
      showToast(PlainError.own(e), "error");
    } finally {
      setBusy(false);
      setAsking(null);
    }
  };

  return (
    <aside className="customers-panel" aria-label={row.name}>
      <header className="customers-panel-head">
        <h2>{row.name}</h2>
        <Button variant="quiet" onClick={onClosed} aria-label="Close">
          ×
        </Button>
      </header>
      <dl className="customers-facts">
        <dt>Phone</dt>
        <dd>{row.phone ?? "—"}</dd>
        <dt>Email</dt>
        <dd>{row.email ?? "—"}</dd>
        <dt>Address</dt>
        <dd>{detail?.address_details ?? "—"}</dd>
        <dt>Default discount</dt>
        <dd>{detail?.default_discount ?? row.default_discount}%</dd>
        <dt>Owing cap</dt>
        <dd>{row.owing_cap == null ? "No limit" : Helpers.currencyFormat(row.owing_cap)}</dd>
        <dt>Added</dt>
        <dd>
          {dayText(detail?.created_at ?? row.createdAt)}
          {detail?.created_by_name ? ` by ${detail.created_by_name}` : ""}
        </dd>
        <dt>Avg order</dt>
        <dd>{Helpers.currencyFormat(row.avgOrder)}</dd>
        <dt>Last purchase</dt>
        <dd>{dayText(row.lastPurchaseAt)}</dd>
        <dt>Owes</dt>
        <dd className={owed ? "customers-owing" : undefined}>{owed == null ? "—" : Helpers.currencyFormat(owed)}</dd>
      </dl>
      <section>
        <h3>Sales, last 30 days</h3>
        <div className="customers-chart" role="img" aria-label="Sales, last 30 days">
          {(detail?.sales ?? []).map((d) => (
            <span key={d.date} title={`${d.date}: ${Helpers.currencyFormat(d.total)}`} style={{ height: `${Math.round((d.total / top) * 100)}%` }} />
          ))}
        </div>
      </section>
      <div className="customers-actions">
        {owed && owed > 0 && !row.isDefault ? (
          <Button variant={settling ? "secondary" : "primary"} onClick={() => setSettling(!settling)}>
            Settle debt
          </Button>
        ) : null}
        <Button variant="secondary" onClick={() => setEditing(true)}>
          Edit
        </Button>
        {!row.isDefault ? (
          <Button variant="secondary" onClick={() => setAsking("active")}>
            {row.isActive ? "Deactivate" : "Activate"}
          </Button>
        ) : null}
        {!row.isDefault ? (
          <Button variant="danger" onClick={() => setAsking("archive")}>
            Archive
          </Button>
        ) : null}
      </div>
      {settling && owed ? (
        <DepositPanel
          scope={scope}
          customerId={row.id}
          owed={owed}
          onApplied={(left) => {
            setOwed(left);
            if (left <= 0) setSettling(false);
            onChanged();
          }}
        />
      ) : null}
      <PurchaseHistory shopId={scope.shopId} customerId={row.id} />
      {editing ? (
        <CustomerFormDialog
          start={{ ...row, address_details: detail?.address_details ?? null }}
          onClose={() => setEditing(false)}
          onSave={async (fields) => {
            try {
              await CustomersMutationsRepo.edit(scope, row.id, fields);
              showToast("Customer edited successfully");
              onChanged();
              load();
              return true;
            } catch {
              showToast("Failed to update customer. Please try again.", "error");
              return false;
            }
          }}
        />
      ) : null}
      {asking === "active" ? (
        <Dialog
          title={row.isActive ? "Deactivate customer?" : "Activate customer?"}
          onDismiss={() => setAsking(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setAsking(null)}>
                Cancel
              </Button>
              <Button busy={busy} onClick={() => void setActive()}>
                {row.isActive ? "Deactivate" : "Activate"}
              </Button>
            </>
          }
        >
          <p>{row.isActive ? `${row.name} is hidden from active customer lists.` : `${row.name} shows up across the till again.`}</p>
        </Dialog>
      ) : null}
      {asking === "archive" ? (
        <Dialog
          title="Archive customer?"
          onDismiss={() => setAsking(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setAsking(null)}>
                Cancel
              </Button>
              <Button variant="danger" busy={busy} onClick={() => void archive()}>
                Archive
              </Button>
            </>
          }
        >
          <p>{row.name} leaves the customer lists. Their past sales stay.</p>
        </Dialog>
      ) : null}
    </aside>
  );
}
