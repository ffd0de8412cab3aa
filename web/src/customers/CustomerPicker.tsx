// The till's customer picker: search, pages of ten, what each owes, and "New customer". Picking one
// puts them on the sale with what they owe, so the till can hold the sale to their owing cap.
import { useEffect } from "react";
import { create } from "zustand";
import { EnsureArgsRepo } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { useAddSalesUiStore } from "../selling/checkoutStore";
import { Helpers } from "../selling/money";
import { registerStoreReset } from "../state/resets";
import { useAuthStore } from "../state/auth";
import { TillJoins } from "../till/tillJoins";
import { PartyPicker, type PartyDraft, type PartyQuery } from "../ui/PartyPicker";
import { CustomersSelectionPullRepo, type PickerCustomer } from "./CustomersSelectionPullRepo";
import "./customers.css";
import { PlainError } from "../api/errors";

export const useCustomerPickerStore = create<{ open: boolean }>(() => ({ open: false }));
registerStoreReset(() => useCustomerPickerStore.setState({ open: false }));

function choose(c: PickerCustomer): void {
  useAddSalesUiStore.setState((s) => ({
    selectedCustomer: { id: c.id, name: c.name, email: c.email, is_default: c.isDefault, owing_cap: c.owing_cap, outstanding: c.owed ?? undefined },
    customerSelectionKey: s.customerSelectionKey + 1,
  }));
  useCustomerPickerStore.setState({ open: false });
}

const list = (q: PartyQuery) => CustomersSelectionPullRepo.getCustomers(q);
const failureText = (e: unknown) => PlainError.own(e);
const detail = (c: PickerCustomer) => (
  <>
    {c.phone ?? ""}
    {c.owed ? <span className="customers-owing"> · Owes {Helpers.currencyFormat(c.owed)}</span> : null}
  </>
);

export function CustomerPicker() {
  const shopId = useShopStore((s) => s.shopId);
  const account = useAuthStore((s) => s.session?.user.id ?? null);
  const add = (draft: PartyDraft) => {
    let userId: string | null = account;
    try {
      userId = EnsureArgsRepo.ensureUserId();
    } catch {
      // No one selling on this till: the signed-in account adds the customer.
    }
    return CustomersSelectionPullRepo.quickAdd({ shopId, userId, ...draft });
  };
  return (
    <PartyPicker
      shopId={shopId}
      title="Choose customer"
      searchLabel="Search customers"
      searchPlaceholder="Search customers"
      newLabel="New customer"
      list={list}
      add={add}
      failureText={failureText}
      detail={detail}
      onPick={choose}
      onClose={() => useCustomerPickerStore.setState({ open: false })}
    />
  );
}

/** Joins the picker to the till's customer button and shows it while asked for. */
export function CustomersHosts() {
  const open = useCustomerPickerStore((s) => s.open);
  useEffect(() => TillJoins.configure({ openCustomer: () => useCustomerPickerStore.setState({ open: true }) }), []);
  return open ? <CustomerPicker /> : null;
}
