// An owner moves stock from the shop floor to a back store, sees the double move it and the log show
// it, sends two units back by editing it (a quantity past what can be moved typed first, kept as typed
// and refused), then deletes it and the stock is where it started.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitFor } from "../lib/children.mjs";
import { clickButton, waitForLine, waitForNoLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { TransfersLogPage, TransfersPage } from "../pages/TransfersPage.mjs";

const BACK = "10c00000-0000-4000-8000-0000000000b2";
const SIDE = "10c00000-0000-4000-8000-0000000000b3";

describe("transfers", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;

  before(async () => {
    h = await Harness.open("transfers");
    program = await h.startProgram("office");
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
  });
  after(async () => h?.close());

  /** The double's stock of the item at a location, from its ledger. */
  const stockAt = async (itemId, locationId) =>
    (await h.double.control("GET", "rows?table=stock_ledger")).rows
      .filter((r) => r.item_id === itemId && r.location_id === locationId && !r.deleted_at)
      .reduce((n, r) => n + r.delta, 0);

  test("stock moved to the back store and back again", async () => {
    await waitForShopStock(program, h.double);
    const [item] = await tillSql(
      program,
      "query_local",
      `SELECT i.id AS id, i.shop_id AS shop_id, i.name AS name, b.location_id AS location_id, b.quantity AS quantity
       FROM inventory i JOIN stock_balance_lc b ON b.item_id = i.id AND b.option_id IS NULL
       WHERE i.deleted_at IS NULL AND i.is_active = 1 AND i.has_options = 0 AND b.quantity >= 5 ORDER BY i.name LIMIT 1`,
    );
    await h.double.change("shop_locations", { id: BACK, name: "Back store", shop_id: item.shop_id, is_default: 0, is_archived: 0, is_public: 0 }, item.shop_id);

    const screen = await new TransfersPage(program.driver).open();
    await screen.chooseDestination("Back store");
    await screen.add(item.name);
    await screen.setQuantity(item.name, 3);
    await program.screenshot("transfer-ready");
    await screen.submit();
    await program.screenshot("transfer-submitted");
    assert.deepEqual([await stockAt(item.id, item.location_id), await stockAt(item.id, BACK)], [item.quantity - 3, 3]);

    const log = await new TransfersLogPage(program.driver).open();
    await log.openTransferTo("Back store");
    await program.screenshot("transfer-detail");
    // More than was moved plus what is left at the source stays as typed and is refused, never held to the most.
    const refused = { qty: 999999, said: /^At most \d+ can be moved$/, seen: async (text) => {
      assert.equal(text, "999999");
      await program.screenshot("transfer-edit-refused");
    } };
    const left = await log.editQuantity(item.name, 1, "Counted wrong", () => program.screenshot("transfer-edit-dialog"), { refused });
    assert.equal(left, `${item.quantity - 3} more available at Main shop`);
    await program.driver.wait(async () => (await log.figure("Items Moved")) === "1", 10000, "the log's figure of items moved did not follow the edit");
    assert.deepEqual([await stockAt(item.id, item.location_id), await stockAt(item.id, BACK)], [item.quantity - 1, 1]);
    // The detail stays open with the new quantity.
    await waitForLine(program.driver, "× 1", "the edited quantity in the detail");
    await program.screenshot("transfer-edited");
    await log.deleteFor("Incorrect transfer");
    await waitForNoLine(program.driver, /Back store/, "the deleted transfer");
    await program.screenshot("transfer-deleted");
    assert.deepEqual([await stockAt(item.id, item.location_id), await stockAt(item.id, BACK)], [item.quantity, 0]);
  });

  test("a transfer whose answer was lost, changed and sent again moves the stock once, and the person is told", async () => {
    // The shop's stock may still be arriving when this runs alone.
    let item;
    await waitFor("a stocked product on this computer", async () => {
      [item] = await tillSql(
        program,
        "query_local",
        `SELECT i.id AS id, i.shop_id AS shop_id, i.name AS name, b.location_id AS location_id
         FROM inventory i JOIN stock_balance_lc b ON b.item_id = i.id AND b.option_id IS NULL
         WHERE i.deleted_at IS NULL AND i.is_active = 1 AND i.has_options = 0 AND b.quantity >= 5 ORDER BY i.name LIMIT 1`,
      ).catch(() => []);
      return item !== undefined;
    }, 90000);
    // The double's figure: the till may still be bringing in what an earlier test moved.
    const before = await stockAt(item.id, item.location_id);
    await h.double.change("shop_locations", { id: SIDE, name: "Side store", shop_id: item.shop_id, is_default: 0, is_archived: 0, is_public: 0 }, item.shop_id);

    const screen = await new TransfersPage(program.driver).open();
    await screen.chooseDestination("Side store");
    await screen.add(item.name);
    await screen.setQuantity(item.name, 2);
    // The double moves the two and the answer never reaches the till.
    await h.double.fault({ route: "rest", method: "POST", path: `/v1/shops/${item.shop_id}/transfers`, kind: "commit_then_drop", times: 1 });
    await clickButton(program.driver, "Submit transfer");
    await waitForLine(program.driver, /internet/, "the lost answer's failure");
    assert.deepEqual([await stockAt(item.id, item.location_id), await stockAt(item.id, SIDE)], [before - 2, 2]);

    // The person thinks nothing moved, makes it three and sends again.
    await screen.setQuantity(item.name, 3);
    await clickButton(program.driver, "Submit transfer");
    await waitForLine(program.driver, "Items to move (0)", "the emptied transfer");
    assert.deepEqual([await stockAt(item.id, item.location_id), await stockAt(item.id, SIDE)], [before - 2, 2]);
    await waitForLine(program.driver, /^Your earlier transfer went through while the connection was lost/, "the earlier transfer's notice");
    await program.screenshot("transfer-earlier-made");
    await waitFor(
      "one move of two on this computer",
      async () => {
        const rows = await tillSql(program, "query_local", "SELECT location_id, quantity FROM stock_balance_lc WHERE item_id = :id AND option_id IS NULL", { id: item.id });
        const at = (l) => rows.find((r) => r.location_id === l)?.quantity ?? 0;
        return at(item.location_id) === before - 2 && at(SIDE) === 2;
      },
      30000,
    );
    await waitForLine(program.driver, `${before - 2} in stock here`, "the source's stock after one move");
  });
});
