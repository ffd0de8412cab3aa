import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { SignOutDialogView } from "../../src/sync/SignOutDialog";
import { summarizeUnsent, type UnsentRow } from "../../src/sync/unsent";
import type { SignOutStep } from "../../src/sync/unsentText";

const row = (shop: string, name: string | null, table: string, status: string, n: number, value: number | null = null): UnsentRow => ({
  shop_id: shop, shop_name: name, table_name: table, status, n, oldest: "2026-03-01T10:00:00.000Z", value,
});
const noop = () => {};
const text = (html: string) => html.replace(/<[^>]+>/g, "").replace(/&#x27;/g, "'");

function render(step: SignOutStep, rows: UnsentRow[], blockedShops: string[] = []) {
  const html = renderToStaticMarkup(
    createElement(SignOutDialogView, {
      check: { step, sendingShop: null, blockedShops },
      summary: summarizeUnsent(rows, "A"),
      selectedShopId: "A",
      money: (v: number) => `₦${v}`,
      onCancel: noop,
      onRetry: noop,
      onSignOutAnyway: noop,
      onReviewConflicts: noop,
    }),
  );
  return {
    buttons: [...html.matchAll(/<button[^>]*>(.*?)<\/button>/g)].map((m) => text(m[1]!)),
    shops: [...html.matchAll(/<li>(.*?)<\/li>/g)].map((m) => [...m[1]!.matchAll(/<span[^>]*>(.*?)<\/span>/g)].map((s) => text(s[1]!))),
    title: text(/<h2[^>]*>(.*?)<\/h2>/.exec(html)![1]!),
  };
}

const mixed = [
  row("A", "Corner Shop", "sales", "pending", 2, 1500),
  row("A", "Corner Shop", "customers", "conflict", 1),
  row("B", null, "expenses", "pending", 1),
];

describe("sign-out dialog", () => {
  it.each<[SignOutStep, UnsentRow[], string[]]>([
    ["sending", mixed, ["Stay signed in"]],
    ["offline", mixed, ["Cancel", "Try again"]],
    ["failed", mixed, ["Cancel", "Try again", "Sign out anyway"]],
    ["stuck", mixed, ["Review conflicts instead", "Cancel", "Sign out"]],
    // conflicts of another shop only: nothing to review here
    ["stuck", [row("B", "Other", "customers", "conflict", 1)], ["Cancel", "Sign out"]],
    ["done", mixed, []],
  ])("%s offers %j", (step, rows, buttons) => {
    expect(render(step, rows).buttons).toEqual(buttons);
  });

  it("lists each shop with its kinds, money, refused count and lost access; nothing at 'done'", () => {
    const r = render("stuck", mixed, ["B"]);
    expect(r.title).toBe("Some changes can't be sent");
    expect(r.shops).toEqual([
      ["Corner Shop", "2 sales (₦1500)", "1 change refused"],
      ["Another shop", "1 expense · no longer your shop"],
    ]);
    expect(render("done", mixed).shops).toEqual([]);
  });
});
