// The new-request announcement: an ask that starts waiting on me is announced once. What already waits
// when the requests first load is in the count, not news. Pure.
import { ASK_HISTORY_COPY } from "./askHistory";
import { ASK_HISTORY_KINDS, AskFormat, waitsOnMe, type Ask } from "./askRules";

export const AskWhisper = {
  /**
   * The asks to announce among `asks`: waiting on me and not announced before. Before the first load
   * of my "For you" box (`ready` false) nothing is announced.
   */
  fresh(asks: readonly Ask[], me: string, whispered: readonly string[], ready: boolean): Ask[] {
    if (!ready) return [];
    const seen = new Set(whispered);
    return asks.filter((a) => waitsOnMe(a, me) && !seen.has(a.id) && (seen.add(a.id), true));
  },

  /** The ids that count as already announced once the first "For you" box arrives. */
  known(asks: readonly Ask[], me: string, whispered: readonly string[]): string[] {
    return [...new Set([...whispered, ...asks.filter((a) => waitsOnMe(a, me)).map((a) => a.id)])];
  },

  /** "New request from Chidi: Change a sale · Rice". */
  line(a: Ask): string {
    const kind = ASK_HISTORY_KINDS[a.kind] ?? ASK_HISTORY_COPY.request;
    return `New request from ${AskFormat.first(a.from.name)}: ${kind}${a.itemName ? ` · ${a.itemName}` : ""}`;
  },
};
