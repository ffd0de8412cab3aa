// The brand dialog's check and the brands screen's texts. Pure.
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";
export const BRAND_NAME_MAX = NAME_LIMITS.item_brands.name.max;
export const BRAND_NOTE_MAX = 255;
export const BRAND_PAGE_SIZE = 20;

export type BrandCheck =
  | { ok: true; name: string; description: string | null }
  | { ok: false; message: string };

export const NameAndDescriptionSchema = {
  check(name: string, description: string | null | undefined): BrandCheck {
    const n = name.trim();
    if (n.length < 1) return { ok: false, message: "Name is required" };
    if (characterCount(n) > BRAND_NAME_MAX) return { ok: false, message: NAME_LIMITS.item_brands.name.text };
    const d = (description ?? "").trim();
    if (d.length > BRAND_NOTE_MAX) return { ok: false, message: `Description must be at most ${BRAND_NOTE_MAX} characters` };
    return { ok: true, name: n, description: d === "" ? null : d };
  },
};

export const brandFailureText = (editing: boolean, message: string | null | undefined): string =>
  `${editing ? "Failed to edit brand" : "Failed to submit brand"}: ${message || "Unknown error"}`;

export const brandSavedText = (name: string, editing: boolean): string => `"${name}" ${editing ? "edited" : "added"}`;
