// The supplier picker: search, pages of ten, and adding a supplier from a name. The purchase screen
// opens it and takes the picked supplier through `onPick`. The list is the shop database's on the
// desktop and the server's in a browser (`SuppliersRepo`).
import { useShopStore } from "../identity/shopStore";
import { actingUserId } from "../staff/actingUser";
import { PartyPicker, type PartyDraft, type PartyQuery } from "../ui/PartyPicker";
import { SuppliersRepo, type PickerSupplier } from "./SuppliersRepo";
import { failureText } from "./supplierRules";
import "./suppliers.css";

export type { PickerSupplier };

const list = (q: PartyQuery) => SuppliersRepo.list(q);
const detail = (s: PickerSupplier) => (s.isDefault ? "General supplier" : (s.phone ?? ""));

interface Props {
  onPick(supplier: PickerSupplier): void;
  onClose(): void;
}

export function SupplierPicker({ onPick, onClose }: Props) {
  const shopId = useShopStore((s) => s.shopId);
  return (
    <PartyPicker
      shopId={shopId}
      title="Select Supplier"
      searchLabel="Search suppliers"
      searchPlaceholder="Search by name or phone…"
      newLabel="New supplier"
      list={list}
      add={(draft: PartyDraft) => SuppliersRepo.quickAdd({ shopId, userId: actingUserId(), ...draft })}
      failureText={failureText}
      detail={detail}
      emptyText="No suppliers found"
      onPick={onPick}
      onClose={onClose}
    />
  );
}
