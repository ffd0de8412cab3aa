// "Pair again" on the lost-till screen. A new pairing is a new device, and the till's database is
// named after its device: leaving as the screen once did stranded every sale not yet sent in a file
// no pairing opens again. So leaving first counts what is unsent; with anything unsent (or when it
// cannot be counted) the person is asked, and the database goes to the next pairing of this computer,
// whose sync sends those rows under its own login. Page thread only.
import { log } from "../log";
import { ResumeTurn } from "../staff/resumeTurn";
import { PendingWrites } from "../sync/pendingWrites";
import { summarizeUnsent, type UnsentSummary } from "../sync/unsent";
import { UnsentText } from "../sync/unsentText";
import { TillBoot, TillNavigation } from "./tillBoot";
import { TillLogin } from "./tillLogin";

/** What leaving would leave behind: the unsent summary, or null when it could not be read. */
export async function tillUnsent(): Promise<UnsentSummary | null> {
  try {
    return summarizeUnsent(await PendingWrites.unsent(), TillLogin.session()?.shopId ?? null);
  } catch (e) {
    log.error("Counting the till's unsent changes failed", e);
    return null;
  }
}

/** Whether leaving needs the person's yes: something is unsent, or nobody could tell. */
export const mustAskBeforeLeaving = (summary: UnsentSummary | null): boolean =>
  summary === null || summary.waiting > 0 || summary.stuck > 0;

/** The question "Pair again" asks while something is unsent. */
export function pairAgainQuestion(summary: UnsentSummary | null, money?: (amount: number) => string): { title: string; body: string } {
  const title = "Pair this till again?";
  if (summary === null) {
    return { title, body: "Brenvik couldn't check what this till hasn't sent yet. Anything unsent stays on this computer and is sent once this till is paired again." };
  }
  const parts: string[] = [];
  if (summary.waiting > 0) {
    const one = summary.waiting === 1;
    const kinds = summary.shops.flatMap((s) => s.kinds);
    const what = UnsentText.kinds(kinds, money) || UnsentText.changes(summary.waiting);
    parts.push(`${what} ${one ? "hasn't" : "haven't"} reached Brenvik yet. ${one ? "It stays" : "They stay"} on this computer and ${one ? "is" : "are"} sent once this till is paired again.`);
  }
  if (summary.stuck > 0) {
    const one = summary.stuck === 1;
    const too = summary.waiting > 0 ? " too" : "";
    parts.push(`Brenvik refused ${UnsentText.changes(summary.stuck)}; ${one ? "it stays" : "they stay"} on this computer${too}.`);
  }
  return { title, body: parts.join(" ") };
}

/** Forgets the pairing and opens the set-up page; `keepDatabase` hands the database to the next pairing. */
export async function leaveForSetup(keepDatabase: boolean): Promise<void> {
  await TillBoot.leave(keepDatabase);
  // The seller's turn belongs to the pairing that is going: kept in the window's session, it would
  // seat them again on the new till, which nobody has been added to yet, with the old till's token.
  ResumeTurn.clear();
  TillNavigation.replace("/till-setup");
}
