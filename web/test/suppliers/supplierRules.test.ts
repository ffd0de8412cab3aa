import { describe, expect, it } from "vitest";
import { AppError } from "../../src/api/errors";
import { accountMoney as nairaText } from "../../src/buying/ensureBalance";
import { failureText, payable, validateSupplier } from "../../src/suppliers/supplierRules";

const draft = (over: object) => ({ name: "Kano Grains", phone: "", email: "", address: "", ...over });

describe("the supplier form", () => {
  it.each<[object, string | null]>([
    [{ name: "  " }, "Add a name"],
    [{ name: ` ${"x".repeat(120)} ` }, null],
    [{ name: "x".repeat(121) }, "Name can be at most 120 characters"],
    [{ name: "x".repeat(5000) }, "Name can be at most 120 characters"],
    [{ email: "sales@kano.ng" }, null],
    [{ email: "  sales@kano.ng " }, null],
    [{ email: "sales@kano" }, "That email doesn't look right"],
    [{ email: "sales@.ng" }, "That email doesn't look right"],
    [{ email: "sales@kano." }, "That email doesn't look right"],
    [{ email: "a b@kano.ng" }, "That email doesn't look right"],
    [{ email: "a@b@kano.ng" }, "That email doesn't look right"],
  ])("%j → %s", (over, error) => {
    const got = validateSupplier(draft(over));
    expect("error" in got ? got.error : null).toBe(error);
  });

  it("stores empty phone, e-mail and address as none and trims the rest", () => {
    expect(validateSupplier(draft({ name: " Ife ", phone: " ", address: " 2 Rd " }))).toEqual({ fields: { name: "Ife", phone: null, email: null, address: "2 Rd" } });
  });
});

describe("the pay panel", () => {
  it.each<[number, number, boolean]>([
    [1800, 1800, true],
    [1800.01, 1800, true],
    [1800.02, 1800, false],
    [0.004, 1800, false],
    [0, 1800, false],
    [0.3, 0.1 + 0.2, true],
  ])("sends %d against %d owed: %s", (amount, owed, ok) => expect(payable(amount, owed)).toBe(ok));

  it("shows the failure's sentence, the missing-shop sentence, or the fallback", () => {
    expect(failureText(new AppError("Payment must be greater than 0", "VALIDATION_ERROR"))).toBe("Payment must be greater than 0");
    expect(failureText(new AppError("x", "SHOP_ID_REQUIRED"))).toBe("Some arguments are missing, please refresh the page and try again.");
    expect(failureText(new TypeError("boom"))).toBe("Something went wrong. Try again.");
    expect([nairaText(1234.5), nairaText(-20), nairaText(0.125)]).toEqual(["₦1,234.50", "−₦20", "₦0.13"]);
  });
});
