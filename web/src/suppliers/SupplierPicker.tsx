// The supplier picker: search, pages of ten, and adding a supplier from a name. The purchase screen
// opens it and takes the picked supplier through `onPick`.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { SuppliersRepo, type PickerSupplier } from "./SuppliersRepo";
import { failureText } from "./supplierRules";
import "./suppliers.css";

export type { PickerSupplier };

function QuickAdd({ onAdded, onCancel }: { onAdded(s: PickerSupplier): void; onCancel(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const [draft, setDraft] = useState({ name: "", phone: "", email: "" });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      onAdded(await SuppliersRepo.quickAdd({ shopId, userId: actingUserId(), ...draft }));
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  const field = (key: keyof typeof draft, label: string, optional = false) => (
    <label className="suppliers-field">
      <span>
        {label}
        {optional ? <span className="suppliers-muted"> · optional</span> : null}
      </span>
      <input value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} />
    </label>
  );
  return (
    <form className="suppliers-form" aria-label="New supplier" onSubmit={(e) => (e.preventDefault(), void save())}>
      {field("name", "Name")}
      {field("phone", "Phone number", true)}
      {field("email", "Email address", true)}
      {error ? <p className="suppliers-error">{error}</p> : null}
      <div className="suppliers-actions">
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

interface Props {
  onPick(supplier: PickerSupplier): void;
  onClose(): void;
}

export function SupplierPicker({ onPick, onClose }: Props) {
  const shopId = useShopStore((s) => s.shopId);
  const [search, setSearch] = useState("");
  const [rows, setRows] = useState<PickerSupplier[]>([]);
  const [page, setPage] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [adding, setAdding] = useState(false);
  const [added, setAdded] = useState<PickerSupplier[]>([]);
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    const t = setTimeout(() => {
      void SuppliersRepo.list({ shopId, search, page }).then(
        (got) => {
          if (!live) return;
          setRows((old) => (page === 1 ? got.data : [...old, ...got.data]));
          setHasMore(got.has_more);
        },
        (e) => live && showToast(failureText(e), "error"),
      );
    }, 150);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [shopId, search, page]);
  // Suppliers added here go first.
  const shown = [...added, ...rows.filter((r) => !added.some((a) => a.id === r.id))];
  return (
    <Dialog title="Select Supplier" onDismiss={onClose}>
      {adding ? (
        <QuickAdd
          onCancel={() => setAdding(false)}
          onAdded={(s) => {
            setAdded([s, ...added]);
            setAdding(false);
            showToast(`"${s.name}" added`);
          }}
        />
      ) : (
        <>
          <div className="suppliers-actions">
            <input
              type="search"
              placeholder="Search by name or phone…"
              aria-label="Search suppliers"
              value={search}
              autoFocus
              onChange={(e) => (setSearch(e.target.value), setPage(1))}
            />
            <Button variant="secondary" onClick={() => setAdding(true)}>
              New supplier
            </Button>
          </div>
          <ul className="suppliers-picker-list">
            {shown.map((s) => (
              <li key={s.id}>
                <button type="button" onClick={() => onPick(s)}>
                  <span>{s.name}</span>
                  <span className="suppliers-muted">{s.isDefault ? "General supplier" : (s.phone ?? "")}</span>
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
