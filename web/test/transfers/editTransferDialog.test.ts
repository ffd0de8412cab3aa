// The edit dialog as it opens, before the stock at the source has been read: no figure stands in for it.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { expect, it } from "vitest";
import { EditTransferDialog } from "../../src/transfers/TransferDialogs";
import type { TransferDetail } from "../../src/transfers/transfersRepo";

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/\s+/g, " ").trim();

it("shows no stock left at the source, and neither saves nor adds, until it has read it", () => {
  const detail = {
    id: "t1", fromName: "Main shop", toName: "Back store", itemCount: 1, quantity: 3,
    items: [{ id: "ti1", productId: "p1", productName: "Air freshener", optionId: null, optionName: null, quantityMoved: 3 }],
  } as unknown as TransferDetail;
  const html = renderToStaticMarkup(createElement(EditTransferDialog, { shopId: "s", detail, onClose: () => {}, onDone: () => {} }));
  expect(text(html)).toContain("3 moved");
  expect(text(html)).not.toMatch(/more available/);
  expect(html).toMatch(/<button[^>]*aria-label="More Air freshener"[^>]*disabled/);
  expect(html).toMatch(/<button[^>]*disabled[^>]*>(<span[^>]*><\/span>)?Save changes<\/button>/);
});
