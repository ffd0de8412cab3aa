// Who may make which export: the "reports" right, and read on every kind of record the file holds
// (exportRights.json, the table the backend double refuses by too). A file is no way round a list's
// right: a role that may not open the expenses does not get them as a spreadsheet. Pure.
import KIND_RIGHTS from "./exportRights.json";
import type { ExportResource } from "./exportKinds";

const READ = 1;

/** The resources whose read right a kind needs, "reports" first. */
export function exportNeeds(resource: ExportResource): readonly string[] {
  return ["reports", ...(KIND_RIGHTS as Record<ExportResource, string[]>)[resource]];
}

/** Whether masks (by resource; missing is none) let a person make the kind. */
export function mayExport(resource: ExportResource, masks: Readonly<Record<string, number>>): boolean {
  return exportNeeds(resource).every((r) => ((masks[r] ?? 0) & READ) === READ);
}
