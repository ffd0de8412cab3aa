// Money between the shop's payment methods: the owner opens "Payments", adds a float to the cash
// drawer, moves part of it to the bank account, sees both balances change and the money rows reach
// the backend, is stopped from taking out more than a method holds, and reads the activity log.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { screenLines, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { PaymentsPage } from "../pages/PaymentsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { StaffActivityPage } from "../pages/StaffActivityPage.mjs";
import { tillSql } from "../lib/native.mjs";

const tillSqlRow = async (till, name) => (await tillSql(till, "query_local", "SELECT id FROM shop_payment_methods WHERE name = :name", { name }))[0];

const naira = (n) => "₦" + n.toLocaleString("en-NG", { maximumFractionDigits: 2 });
const amountOf = (text) => Number(String(text).replace(/[^\d.-]/g, ""));

describe("payments", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("payments");
  });
  after(async () => {
    await h?.close();
  });

  test("fund a drawer, move money to the bank, see the balances change and the rows reach the backend; then the log", async () => {
    const till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    await waitForLine(till.driver, "Purchase Orders are live", "the announcements");
    await till.screenshot("overview-announcements");

    await (await new SideMenu(till.driver).open()).choose("Payments");
    const payments = await new PaymentsPage(till.driver).waitUntilShown();
    await waitForLine(till.driver, /Cash drawer Cash /, "the cash drawer's row");
    await till.screenshot("payments-list");

    await payments.openMethod("Cash drawer");
    const cashBefore = amountOf(await payments.balance());
    await payments.addMoney(5000, "Opening float");
    await waitFor("the cash drawer's new balance", async () => amountOf(await payments.balance()) === cashBefore + 5000, 15000);

    await payments.openMethod("Shop bank account");
    const bankBefore = amountOf(await payments.balance());
    await payments.openMethod("Cash drawer");
    await payments.move(2000, "Shop bank account", "Banked");
    await waitFor("the cash drawer after the move", async () => amountOf(await payments.balance()) === cashBefore + 3000, 15000);
    const panel = await payments.panelLines();
    assert.ok(panel.includes("Money added"), panel.join("\n"));
    assert.ok(panel.includes("Money taken out"), panel.join("\n"));
    assert.ok(panel.includes(`−${naira(2000)}`), panel.join("\n"));
    await till.screenshot("payments-after-move");

    const rows = await payments.rows();
    const bankRow = rows.find((r) => r[0].startsWith("Shop bank account"));
    assert.deepEqual(bankRow?.slice(1), ["Bank transfer", naira(bankBefore + 2000), "₦2.0K", "₦0", "3", "Active"], JSON.stringify(rows));

    // The movements reach the double by sync: the funding, and the transfer's two halves.
    const arrived = await waitFor("the money rows on the double", async () => {
      const all = (await h.double.control("GET", "rows?table=transactions")).rows;
      const mine = all.filter((t) => t.note === "Opening float" || t.note === "Banked");
      return mine.length === 3 ? mine : null;
    }, 60000);
    assert.deepEqual(arrived.map((t) => [t.type, t.amount]).sort(), [["funding", 2000], ["funding", 5000], ["withdrawal", 2000]]);

    // Taking out more than the bank holds is refused in the dialog itself.
    await payments.openMethod("Shop bank account");
    const dialog = await payments.tryTakeOut(bankBefore + 2001);
    assert.ok(dialog.includes(`More than the ${naira(bankBefore + 2000)} here`), dialog.join("\n"));
    await till.screenshot("payments-take-out-too-much");
    await payments.cancelDialog();

    // The log: an expense recorded on the server shows as a sentence with its amount.
    const { access_token: token } = await h.double.signIn();
    const seed = await h.double.control("GET", "seed");
    const shop = seed.shops[0].id;
    const cash = (await h.double.control("GET", "rows?table=shop_payment_methods")).rows.find((m) => m.name === "Cash drawer");
    const res = await fetch(`${h.double.base}/v1/shops/${shop}/expenses`, {
      method: "POST", headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
      body: JSON.stringify({ reason: "Generator fuel", cost: 750, paymentMethodId: cash.id }),
    });
    assert.equal(res.status, 200, await res.text());
    await (await new SideMenu(till.driver).open()).choose("Activity");
    const activity = await new StaffActivityPage(till.driver).waitUntilShown();
    await waitForLine(till.driver, /recorded an expense: Generator fuel$/, "the expense in the log");
    const log = await activity.readTab();
    assert.ok(log.includes("Today"), log.join("\n"));
    assert.ok(log.includes(naira(750)), log.join("\n"));
    await till.screenshot("activity-log");

    // A card terminal added through the form: its type asks for the bank and the terminal id, not an
    // account number; the "POS" filter finds it beside the seeded card terminal.
    await (await new SideMenu(till.driver).open()).choose("Payments");
    await payments.waitUntilShown();
    const fields = await payments.addMethod("Road terminal", "Card", { Bank: "GTB", "Terminal ID": "RT-9" });
    assert.deepEqual(fields, ["Name", "Type", "Bank", "Terminal ID"]);
    await payments.filterType("POS");
    await waitFor("the POS accounts", async () => {
      const names = (await payments.rows()).map((r) => r[0]).sort();
      return names.length === 2 && names[0] === "Card terminal" && names[1] === "Road terminal";
    }, 15000);
    await till.screenshot("payments-pos-filter");
    const added = await h.double.waitForRow("shop_payment_methods", (await tillSqlRow(till, "Road terminal")).id, (m) => m.terminal_id === "RT-9", 60000);
    assert.equal(added.acct_no ?? null, null);
  });
});
