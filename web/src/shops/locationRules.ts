// A location's name check, the picker's texts and the key that remembers the picked location. Pure.
import { AppError, isProgramFault } from "../api/errors";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

export const LOCATION_NAME_MAX = NAME_LIMITS.shop_locations.name.max;
export const ALL_LOCATIONS_ID = "all-locations";

export const LOCATIONS_COPY = {
  title: "Locations",
  loading: "Loading",
  add: "Add location",
  addTitle: "New location",
  reload: "Reload locations",
  close: "Close",
  options: "Location options",
  rename: "Rename",
  renameTitle: "Rename location",
  placeholder: "Main store, Warehouse",
  cancel: "Cancel",
  addButton: "Add",
  saveButton: "Save",
  allLocations: "All locations",
  none: "No locations",
  noneHint: "Missing one? Ask an admin to add you from Staff.",
  nameRequired: "Name is required",
  noShop: "No active shop",
  reloadFailed: "We encountered an error, while reloading the locations. Please try again later or reload this page. ",
  addFailed: "We encountered an error, while adding the location. ",
  editFailed: "Failed to edit location: ",
  unknown: "Unknown error",
} as const;

/** The trimmed name, or the failure a save must refuse with (1 to 120 characters after trimming). */
export function checkLocationName(raw: string): string {
  const name = raw.trim();
  if (name === "") throw new AppError(LOCATIONS_COPY.nameRequired, "INVALID_INPUT");
  if (characterCount(name) > LOCATION_NAME_MAX) throw new AppError(NAME_LIMITS.shop_locations.name.text, "INVALID_INPUT");
  return name;
}

/** Whether the dialog's button may be pressed: a non-blank name and no save running. */
export function canSubmitLocation(raw: string, saving: boolean): boolean {
  return !saving && raw.trim() !== "";
}

export const lastLocationKey = (userId: string, shopId: string) => `last_location:${userId}:${shopId}`;

/** A failure's message for a toast: its own, else "Unknown error". */
export function failureMessage(e: unknown): string {
  if (isProgramFault(e)) return LOCATIONS_COPY.unknown;
  const m = typeof e === "object" && e !== null ? (e as { message?: unknown }).message : typeof e === "string" ? e : undefined;
  return typeof m === "string" && m.trim() !== "" ? m : LOCATIONS_COPY.unknown;
}

/** The toast after a save: the name in double quotation marks, then " added" or " edited". */
export const locationSavedText = (name: string, renamed: boolean) => `"${name}" ${renamed ? "edited" : "added"}`;
