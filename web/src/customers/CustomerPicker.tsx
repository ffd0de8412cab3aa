// The till's customer picker: search, pages of ten, what each owes, and "New customer". Picking one
// puts them on the sale with what they owe, so the till can hold the sale to their owing cap.
import { useEffect, useState } from "react";
import { create } from "zustand";
import { EnsureArgsRepo } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { useAddSalesUiStore } from "../selling/checkoutStore";
import { Helpers } from "../selling/money";
import { registerStoreReset } from "../state/resets";
import { useAuthStore } from "../state/auth";
import { TillJoins } from "../till/tillJoins";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { CustomersSelectionPullRepo, type PickerCustomer } from "./CustomersSelectionPullRepo";
import "./customers.css";

export const useCustomerPickerStore = create<{ open: boolean }>(() => ({ open: false }));
registerStoreReset(() => useCustomerPickerStore.setState({ open: false }));

function choose(c: PickerCustomer): void {
  useAddSalesUiStore.setState((s) => ({
    selectedCustomer: { id: c.id, name: c.name, email: c.email, is_default: c.isDefault, owing_cap: c.owing_cap, outstanding: c.owed ?? undefined },
    customerSelectionKey: s.customerSelectionKey + 1,
  }));
  useCustomerPickerStore.setState({ open: false });
}

function QuickAdd({ onAdded, onCancel }: { onAdded(c: PickerCustomer): void; onCancel(): void }) {
  const [draft, setDraft] = useState({ name: "", phone: "", email: "" });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const shopId = useShopStore((s) => s.shopId);
  const account = useAuthStore((s) => s.session?.user.id ?? null);
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      let userId: string | null = account;
      try {
        userId = EnsureArgsRepo.ensureUserId();
      } catch {
        // No one selling on this till: the signed-in account adds the customer.
      }
      onAdded(await CustomersSelectionPullRepo.quickAdd({ shopId, userId, ...draft }));
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  const field = (key: keyof typeof draft, label: string, optional = false) => (
    <label className="customers-field">
      <span>
        {label}
        {optional ? <span className="customers-muted"> · optional</span> : null}
      </span>
      <input value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} />
    </label>
  );
  return (
    <form className="customers-form" aria-label="New customer" onSubmit={(e) => (e.preventDefault(), void save())}>
      {field("name", "Name")}
      {field("phone", "Phone number", true)}
      {field("email", "Email address", true)}
      {error ? <p className="customers-error">{error}</p> : null}
      <div className="customers-actions">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button busy={busy} onClick={() => void save()}>
          Add
        </Button>
      </div>
    </form>
  );
}

export function CustomerPicker() {
  const shopId = useShopStore((s) => s.shopId);
  const [search, setSearch] = useState("");
  const [rows, setRows] = useState<PickerCustomer[]>([]);
  const [page, setPage] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [adding, setAdding] = useState(false);
  const [added, setAdded] = useState<PickerCustomer[]>([]);
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    const t = setTimeout(() => {
      void CustomersSelectionPullRepo.getCustomers({ shopId, search, page }).then(
        (got) => {
          if (!live) return;
          setRows((old) => (page === 1 ? got.data : [...old, ...got.data]));
          setHasMore(got.has_more);
        },
        (e) => live && showToast(e instanceof Error ? e.message : String(e), "error"),
      );
    }, 150);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [shopId, search, page]);
  const close = () => useCustomerPickerStore.setState({ open: false });
  // Customers added here go first, in every list on screen.
  const shown = [...added, ...rows.filter((r) => !added.some((a) => a.id === r.id))];
  return (
    <Dialog title="Choose customer" onDismiss={close}>
      {adding ? (
        <QuickAdd
          onCancel={() => setAdding(false)}
          onAdded={(c) => {
            setAdded([c, ...added]);
            setAdding(false);
            showToast(`"${c.name}" added`);
          }}
        />
      ) : (
        <>
          <div className="customers-actions">
            <input
              type="search"
              placeholder="Search customers"
              aria-label="Search customers"
              value={search}
              autoFocus
              onChange={(e) => (setSearch(e.target.value), setPage(1))}
            />
            <Button variant="secondary" onClick={() => setAdding(true)}>
              New customer
            </Button>
          </div>
          <ul className="customers-picker-list">
            {shown.map((c) => (
              <li key={c.id}>
                <button type="button" onClick={() => choose(c)}>
                  <span>{c.name}</span>
                  <span className="customers-muted">
                    {c.phone ?? ""}
                    {c.owed ? <span className="customers-owing"> · Owes {Helpers.currencyFormat(c.owed)}</span> : null}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          {hasMore ? (
            <Button variant="secondary" onClick={() => setPage(page + 1)}>
              Show more
            </Button>
          ) : null}
        </>
      )}
    </Dialog>
  );
}

/** Joins the picker to the till's customer button and shows it while asked for. */
export function CustomersHosts() {
  const open = useCustomerPickerStore((s) => s.open);
  useEffect(() => TillJoins.configure({ openCustomer: () => useCustomerPickerStore.setState({ open: true }) }), []);
  return open ? <CustomerPicker /> : null;
}
