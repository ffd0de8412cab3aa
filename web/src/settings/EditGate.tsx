// A save button behind a right (`EditGate`): shown only when the person's mask for the current shop
// has the bit; otherwise its place says which right it needs, or stays empty when `quiet`.
import type { ReactNode } from "react";
import { AccessCopy } from "../app/navigation";
import { useResourceMask } from "../staff/useStaffMask";

export function EditGate({ resource, mask, quiet = false, children }: { resource: string; mask: number; quiet?: boolean; children: ReactNode }) {
  const held = useResourceMask(resource);
  if (held === null) return null;
  if ((held & mask) !== 0) return <>{children}</>;
  if (quiet) return null;
  return <p className="settings-view-only">{`View only · Needs ${AccessCopy.permission(resource, mask)}`}</p>;
}
