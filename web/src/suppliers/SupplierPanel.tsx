// One supplier opened from the list: their details, the purchases still owed (oldest first) and the
// latest ones, paying them, and editing them.
import { useCallback, useEffect, useState } from "react";
import { Helpers } from "../selling/money";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { PayPanel } from "./PayPanel";
import { SupplierAccountsRepo, type SupplierAccount, type SupplierPurchase } from "./SupplierAccountsRepo";
import { SupplierFormDialog } from "./SupplierFormDialog";
import { SupplierMutationsRepo, type SupplierScope } from "./SupplierMutationsRepo";
import { failureText } from "./supplierRules";
import { counted } from "../ui/counted";

const LATEST = 10;

export const dayText = (iso: string | null) => (iso ? new Date(iso).toLocaleDateString("en-GB", { day: "numeric", month: "short", year: "numeric" }) : "—");

interface Props {
  scope: SupplierScope;
  row: SupplierAccount;
  onChanged(): void;
  onClosed(): void;
}

function Purchases({ title, rows, owing }: { title: string; rows: SupplierPurchase[]; owing?: boolean }) {
  return (
    <section aria-label={title}>
      <h3>{title}</h3>
      {rows.length === 0 ? <p className="suppliers-muted">None</p> : null}
      <ul className="suppliers-purchases">
        {rows.map((p) => (
          <li key={p.id}>
            <span>
              {p.invoice_no ?? <span className="suppliers-muted">No invoice no.</span>}
              <span className="suppliers-muted"> · {dayText(p.created_at)} · {counted(p.quantity, "item", "items")}</span>
            </span>
            <span className={owing ? "suppliers-owing" : undefined}>{Helpers.currencyFormat(owing ? p.amount_due : p.total_cost)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function SupplierPanel({ scope, row, onChanged, onClosed }: Props) {
  const [account, setAccount] = useState<SupplierAccount>(row);
  const [owing, setOwing] = useState<SupplierPurchase[]>([]);
  const [latest, setLatest] = useState<SupplierPurchase[]>([]);
  const [paying, setPaying] = useState(false);
  const [editing, setEditing] = useState(false);

  const load = useCallback(() => {
    const fail = (e: unknown) => showToast(failureText(e), "error");
    void SupplierAccountsRepo.one(scope.shopId, row.id).then((a) => a && setAccount(a), fail);
    void SupplierAccountsRepo.purchases(scope.shopId, row.id, { owing: true }).then(setOwing, fail);
    void SupplierAccountsRepo.purchases(scope.shopId, row.id, { limit: LATEST }).then(setLatest, fail);
  }, [scope.shopId, row.id]);
  useEffect(() => setAccount(row), [row]);
  useEffect(load, [load]);
  useLocalDbRefresh({ suppliers: load, purchases: load, purchased_items: load });

  // The form is a sibling of the panel: a fixed dialog inside the sticky, scrolling panel is clipped to it.
  return (
    <>
      <aside className="suppliers-panel" aria-label={account.name}>
        <header className="suppliers-panel-head">
          <h2>{account.name}</h2>
          <Button variant="quiet" onClick={onClosed} aria-label="Close">
            ×
          </Button>
        </header>
        <dl className="suppliers-facts">
          <dt>Phone</dt>
          <dd>{account.phone || "—"}</dd>
          <dt>Email</dt>
          <dd>{account.email || "—"}</dd>
          <dt>Address</dt>
          <dd>{account.address || "—"}</dd>
          <dt>Spent (30d)</dt>
          <dd>
            {Helpers.currencyFormat(account.spent30d)} · {account.purchases30d} {account.purchases30d === 1 ? "purchase" : "purchases"}
          </dd>
          <dt>Last purchase</dt>
          <dd>{dayText(account.lastPurchaseAt)}</dd>
          <dt>You owe</dt>
          <dd className={account.owed > 0 ? "suppliers-owing" : undefined}>{Helpers.currencyFormat(account.owed)}</dd>
        </dl>
        <div className="suppliers-actions">
          {account.owed > 0 ? (
            <Button variant={paying ? "secondary" : "primary"} onClick={() => setPaying(!paying)}>
              Pay supplier
            </Button>
          ) : null}
          <Button variant="secondary" onClick={() => setEditing(true)}>
            Edit supplier
          </Button>
        </div>
        {paying && account.owed > 0 ? (
          <PayPanel
            scope={scope}
            supplierId={account.id}
            owed={account.owed}
            onPaid={() => {
              setPaying(false);
              load();
              onChanged();
            }}
          />
        ) : null}
        <Purchases title="Still owed" rows={owing} owing />
        <Purchases title="Latest purchases" rows={latest} />
      </aside>
      {editing ? (
        <SupplierFormDialog
          start={{ name: account.name, phone: account.phone || null, email: account.email || null, address: account.address || null, isActive: account.isActive, isDefault: account.isDefault }}
          onClose={() => setEditing(false)}
          onSave={async (fields, active) => {
            try {
              await SupplierMutationsRepo.edit(scope, account.id, fields);
              if (active !== account.isActive && !account.isDefault) await SupplierMutationsRepo.setActive(scope, account.id, active);
              showToast("Saved");
              load();
              onChanged();
              return true;
            } catch (e) {
              showToast(failureText(e), "error");
              return false;
            }
          }}
        />
      ) : null}
    </>
  );
}
