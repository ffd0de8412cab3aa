// The profile form's checks and the header's texts. Pure: no React, no bridge.
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

export interface ProfileForm {
  full_name: string;
  email: string;
  phone_number: string;
  address: string;
  open_for_roles: boolean;
}

export type ProfileErrors = Partial<Record<keyof ProfileForm, string>>;

export const PROFILE_LIMITS = { fullName: NAME_LIMITS.users.full_name.max, phone: 30, address: 300 } as const;

export const PROFILE_TEXTS = {
  nameRequired: "Name is required",
  nameTooLong: NAME_LIMITS.users.full_name.text,
  badEmail: "Enter a valid email address",
  phoneTooLong: "Phone number is too long",
  addressTooLong: "Address must be 300 characters or less",
  saved: "Profile updated",
  saveFailed: "Failed to update profile",
  notSet: "Not set",
  pictureSaved: "Logo uploaded successfully",
  pictureFailed: "Failed to upload logo",
} as const;

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const length = (s: string) => [...s].length;

export const profileSchema = {
  /** Every field's message; an empty record when the form is valid. */
  validate(f: ProfileForm): ProfileErrors {
    const e: ProfileErrors = {};
    const name = f.full_name.trim();
    if (name === "") e.full_name = PROFILE_TEXTS.nameRequired;
    else if (characterCount(name) > PROFILE_LIMITS.fullName) e.full_name = PROFILE_TEXTS.nameTooLong;
    if (!EMAIL.test(f.email.trim())) e.email = PROFILE_TEXTS.badEmail;
    if (length(f.phone_number.trim()) > PROFILE_LIMITS.phone) e.phone_number = PROFILE_TEXTS.phoneTooLong;
    if (length(f.address.trim()) > PROFILE_LIMITS.address) e.address = PROFILE_TEXTS.addressTooLong;
    return e;
  },
};

export const ProfileText = {
  /** The first character of every word of the name, in capitals; "UN" without a name. */
  initials(fullName: string | null | undefined): string {
    const words = (fullName ?? "").split(" ").filter((w) => w !== "");
    return words.length ? words.map((w) => [...w][0]!.toUpperCase()).join("") : "UN";
  },
  /** "March 5, 2025"; "Invalid date" when the time cannot be read. */
  joined(createdAt: unknown): string {
    const t = typeof createdAt === "string" || typeof createdAt === "number" ? new Date(createdAt) : new Date(NaN);
    if (Number.isNaN(t.getTime())) return "Invalid date";
    return t.toLocaleDateString("en-US", { day: "numeric", month: "long", year: "numeric" });
  },
};

/** The form as the `users` row holds it. */
export function formOfRow(row: Record<string, unknown> | null): ProfileForm {
  const s = (v: unknown) => (typeof v === "string" ? v : "");
  return {
    full_name: s(row?.full_name), email: s(row?.email), phone_number: s(row?.phone_number), address: s(row?.address),
    open_for_roles: row?.open_for_roles === 1 || row?.open_for_roles === true || row?.open_for_roles === "1",
  };
}

/** What a save sends: name and e-mail as typed, phone and address trimmed (null when empty), the switch as 1 or 0. */
export function savedFields(f: ProfileForm): Record<string, unknown> {
  const orNull = (v: string) => (v.trim() === "" ? null : v.trim());
  return {
    full_name: f.full_name, email: f.email, phone_number: orNull(f.phone_number), address: orNull(f.address),
    open_for_roles: f.open_for_roles ? 1 : 0,
  };
}

export const sameForm = (a: ProfileForm, b: ProfileForm) =>
  a.full_name === b.full_name && a.email === b.email && a.phone_number === b.phone_number && a.address === b.address &&
  a.open_for_roles === b.open_for_roles;
