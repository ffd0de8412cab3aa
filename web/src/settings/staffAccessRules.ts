// Staff access hours as the editor changes them: the three choices a person sees and the row each is
// saved as. Pure.
import { AppError } from "../api/errors";

export type AccessEditorType = "shop_scoped" | "specific" | "24_hours";

export const ACCESS_TYPE_OPTIONS: ReadonlyArray<{ value: AccessEditorType; label: string }> = [
  { value: "shop_scoped", label: "Shop hours" },
  { value: "specific", label: "Custom hours" },
  { value: "24_hours", label: "24 hr access" },
];

export const STAFF_ACCESS_TEXTS = {
  timesRequired: "Start and end times are required for specific hours.",
  endAfterStart: "End time must be later than start time.",
  noneSelected: "No staff access selected",
  saveFailed: "Failed to update staff access",
  readFailed: "Failed to get staff access",
} as const;

/** One member's line in the staff access list. */
export interface StaffAccessRow {
  id: string | null;
  user_id: string;
  full_name: string;
  role_name: string;
  is_owner: boolean;
  type: string;
  is_24_hours: boolean;
  starts_at: string | null;
  ends_at: string | null;
}

export interface AccessEditor {
  type: AccessEditorType;
  starts_at: string;
  ends_at: string;
}

/** The fields as stored. */
export interface AccessFields {
  type: "shop_scoped" | "specific";
  is_24_hours: boolean;
  starts_at: string | null;
  ends_at: string | null;
}

const hhmm = (v: string | null | undefined, fallback: string) => (v && /^\d{2}:\d{2}/.test(v) ? v.slice(0, 5) : fallback);

/** The editor for a row: 24 hours when the row says so; times 08:00 and 20:00 when it has none. */
export function editorOf(row: Pick<StaffAccessRow, "type" | "is_24_hours" | "starts_at" | "ends_at">): AccessEditor {
  const type: AccessEditorType = row.is_24_hours ? "24_hours" : row.type === "specific" ? "specific" : "shop_scoped";
  return { type, starts_at: hhmm(row.starts_at, "08:00"), ends_at: hhmm(row.ends_at, "20:00") };
}

/** The row the editor saves: "24_hours" is "specific" all day; only "specific" carries times. */
export function accessFields(editor: AccessEditor): AccessFields {
  if (editor.type === "24_hours") return { type: "specific", is_24_hours: true, starts_at: null, ends_at: null };
  if (editor.type === "specific") {
    if (!editor.starts_at || !editor.ends_at) throw new AppError(STAFF_ACCESS_TEXTS.timesRequired, "VALIDATION");
    if (editor.ends_at <= editor.starts_at) throw new AppError(STAFF_ACCESS_TEXTS.endAfterStart, "VALIDATION");
    return { type: "specific", is_24_hours: false, starts_at: editor.starts_at, ends_at: editor.ends_at };
  }
  return { type: "shop_scoped", is_24_hours: false, starts_at: null, ends_at: null };
}

/** What the list says of a member's access. */
export function accessText(row: Pick<StaffAccessRow, "type" | "is_24_hours" | "starts_at" | "ends_at">): string {
  if (row.is_24_hours) return "24 hr access";
  if (row.type === "specific" && row.starts_at && row.ends_at) return `${row.starts_at.slice(0, 5)}–${row.ends_at.slice(0, 5)}`;
  return "Shop hours";
}

export function initialsOf(name: string): string {
  const parts = name.trim().split(/\s+/).filter(Boolean);
  return (parts.length > 1 ? parts[0]![0]! + parts[parts.length - 1]![0]! : (parts[0] ?? "?").slice(0, 2)).toUpperCase();
}
