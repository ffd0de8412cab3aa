// Sentences about unsent changes, shared by the header's sync popover and the sign-out dialog.
import { nounLabel, type RefusedCode, type UnsentKind, type UnsentSummary } from "./unsent";

export type SignOutStep = "sending" | "offline" | "failed" | "stuck" | "done";

function changes(n: number): string {
  return nounLabel(n, ["change", "changes"]);
}

/** "1 sale (₦500), 2 refunds and 1 other change"; money only where a formatter is given and non-zero. */
function kinds(list: readonly UnsentKind[], money?: (amount: number) => string): string {
  const parts = list.map((k) => (money && k.value ? `${k.label} (${money(k.value)})` : k.label));
  if (parts.length <= 1) return parts[0] ?? "";
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

function age(time: number | null | undefined, now: number): string {
  if (time === null || time === undefined || !Number.isFinite(time)) return "";
  const minutes = Math.max(0, Math.round((now - time) / 60000));
  if (minutes < 1) return "just now";
  if (minutes < 60) return `waiting ${minutes} min`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `waiting ${hours} h`;
  const days = Math.round(hours / 24);
  return days === 1 ? "waiting since yesterday" : `waiting ${days} days`;
}

/** "HXR-601 was not added to Apple juice: HXR-601 already belongs to Air freshener". */
function refusedCode(r: RefusedCode): string {
  const where = r.product !== null ? ` to ${r.product}` : "";
  return `${r.code} was not added${where}: ${r.why ?? "another product holds it"}`;
}

function signOutCheck(
  step: SignOutStep,
  summary: UnsentSummary,
  sendingShop: string | null,
  place: string,
): { title: string; body: string } {
  const waiting = changes(summary.waiting);
  const one = summary.waiting === 1;
  switch (step) {
    case "sending": {
      const several = summary.shops.filter((s) => s.waiting > 0).length > 1;
      const from = sendingShop && several ? ` from ${sendingShop}` : "";
      return { title: "Sending your changes", body: `Sending ${waiting}${from} before you sign out. Keep Brenvik open.` };
    }
    case "offline":
      return {
        title: "Connect to sign out",
        body: `${waiting}${one ? " hasn't" : " haven't"} reached Brenvik yet, so your team can't see ${one ? "it" : "them"}. Connect to the internet and try again.`,
      };
    case "failed":
      return {
        title: "Couldn't send your changes",
        body: `Brenvik didn't take ${waiting} just now. Try again. If you sign out anyway, they stay on ${place} until you sign in again.`,
      };
    case "stuck": {
      const refused = changes(summary.stuck > 0 ? summary.stuck : summary.waiting);
      const why = summary.conflicts > 0 ? " — someone else edited the same thing" : "";
      return { title: "Some changes can't be sent", body: `Brenvik refused ${refused}${why}. They stay on ${place} until you sign in again.` };
    }
    case "done":
      return { title: "All sent", body: "Signing you out…" };
  }
}

export const UnsentText = { changes, kinds, age, refusedCode, signOutCheck };
