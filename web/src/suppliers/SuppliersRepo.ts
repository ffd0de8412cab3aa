// The supplier picker's source: live suppliers of the shop, searched in name, phone or e-mail, ten a
// page, and the picker's quick add. Page thread only; stateless. The desktop searches the local
// full-text table; a browser calls REST.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { isWebRuntime, localRead, remoteRead, type Page } from "../db/repo/conventions";
import { searchSuppliers } from "../db/search";
import { SupplierMutationsRepo } from "./SupplierMutationsRepo";
import { FORM_TEXT, SUPPLIER_NAME_MAX } from "./supplierRules";
import { characterCount } from "../ui/characters";

export const SUPPLIER_PICKER_PAGE_SIZE = 10;

export interface PickerSupplier {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  isDefault: boolean;
}

export interface SupplierPickerQuery {
  shopId: string;
  search?: string;
  page?: number;
  limit?: number;
}

export interface SupplierQuickAdd {
  shopId: string | null | undefined;
  userId: string | null | undefined;
  name: string;
  phone?: string | null;
  email?: string | null;
}

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function rowOf(r: Record<string, unknown>): PickerSupplier {
  return {
    id: String(r.id), name: String(r.name ?? ""), phone: text(r.phone), email: text(r.email),
    isDefault: r.isDefault === true || r.is_default === true || Number(r.is_default ?? 0) === 1,
  };
}

export const SuppliersRepo = {
  list(q: SupplierPickerQuery): Promise<Page<PickerSupplier>> {
    const limit = q.limit ?? SUPPLIER_PICKER_PAGE_SIZE;
    if (isWebRuntime()) {
      return remoteRead("Error getting suppliers", async () => {
        const query = queryOf({ search: q.search?.trim(), page: q.page ?? 1, limit });
        const a = await ApiClient.request<Page<Record<string, unknown>> | null>(`/v1/shops/${encodeURIComponent(q.shopId)}/suppliers${query}`);
        return { data: (a?.data ?? []).map(rowOf), has_more: a?.has_more === true };
      });
    }
    return localRead("SuppliersRepo.list", "Error getting suppliers", async () => {
      const got = await searchSuppliers({ shopId: q.shopId, search: q.search, page: q.page, pageSize: limit });
      return { data: got.data.map(rowOf), has_more: got.has_more };
    });
  },

  /** The picker's add: the trimmed name is required; an empty phone or e-mail is none. */
  async quickAdd(i: SupplierQuickAdd): Promise<PickerSupplier> {
    const name = (i.name ?? "").trim();
    if (!name) throw new AppError("Supplier name is required", "INVALID_INPUT");
    if (characterCount(name) > SUPPLIER_NAME_MAX) throw new AppError(FORM_TEXT.nameTooLong, "INVALID_INPUT");
    if (!i.shopId) throw new AppError("Some arguments are missing, please refresh the page and try again.", "SHOP_ID_REQUIRED");
    const phone = (i.phone ?? "").trim() || null;
    const email = (i.email ?? "").trim() || null;
    if (!i.userId) throw new AppError("Session expired, please refresh the page", "NO_USER_ID");
    // The same add as the suppliers screen's, so the picker too needs the right to add one.
    const id = await SupplierMutationsRepo.add({ shopId: i.shopId, userId: i.userId }, { name, phone, email });
    return { id, name, phone, email, isDefault: false };
  },
};
