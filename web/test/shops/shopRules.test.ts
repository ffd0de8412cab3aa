// The shop form's checks, a location's name, a new shop's currency, public ids and the edition texts.
import { describe, expect, it } from "vitest";
import { AppError } from "../../src/api/errors";
import { brandMark, brandOf, editionOf, firstPickerView, greeting, APP_BRAND } from "../../src/shops/brand";
import { currencyForCountry, newShopCurrency } from "../../src/shops/countryCurrency";
import { canSubmitLocation, checkLocationName } from "../../src/shops/locationRules";
import { PUBLIC_ID_COPY, randomPublicId, uniquePublicId } from "../../src/shops/publicId";
import { checkShopForm, emptyShopForm, newShopFields, shopPlaceLine, type ShopFormValues } from "../../src/shops/shopFormRules";

const form = (over: Partial<ShopFormValues>): ShopFormValues => ({ ...emptyShopForm(), name: "Corner Shop", ...over });
const x = (n: number) => "x".repeat(n);

describe("the shop form's checks", () => {
  it.each<[string, Partial<ShopFormValues>, Record<string, string>]>([
    ["a name alone", {}, {}],
    ["no name", { name: "" }, { name: "Shop name is required" }],
    ["a name of blanks", { name: "   " }, { name: "Shop name is required" }],
    ["a name of 120 characters", { name: x(120) }, {}],
    ["a name of 121 characters", { name: x(121) }, { name: "Shop name can be at most 120 characters" }],
    ["120 characters with blanks around", { name: `  ${x(120)}  ` }, {}],
    ["a description of 160", { description: x(160) }, {}],
    ["a description of 161", { description: x(161) }, { description: "The description can be at most 160 characters" }],
    ["a phone of 20", { phone: "0".repeat(20) }, {}],
    ["a phone of 21", { phone: "0".repeat(21) }, { phone: "Phone can be at most 20 characters" }],
    ["an address of 201", { address: x(201) }, { address: "Address can be at most 200 characters" }],
    ["a city, state and country of 100", { city: x(100), state: x(100), country: x(100) }, {}],
    ["a state of 101", { state: x(101) }, { state: "State can be at most 100 characters" }],
    ["a zip code of 21", { zip_code: "1".repeat(21) }, { zip_code: "Zip code can be at most 20 characters" }],
    ["a valid e-mail", { email: " shop@example.ng " }, {}],
    ["an e-mail without a domain dot", { email: "shop@example" }, { email: "Enter a valid email" }],
    ["an e-mail with a blank", { email: "sh op@example.ng" }, { email: "Enter a valid email" }],
    ["two faults at once", { name: "", email: "nope" }, { name: "Shop name is required", email: "Enter a valid email" }],
    // Characters, not UTF-16 units: 120 emoji are 240 units and still fit.
    ["120 emoji", { name: "🛒".repeat(120) }, {}],
  ])("%s", (_, over, expected) => {
    expect(checkShopForm(form(over))).toEqual(expected);
  });

  it("a new shop's fields are trimmed, empty ones none, the e-mail falling back to the person's", () => {
    expect(newShopFields(form({ name: " Ada Stores ", city: "  ", phone: " 0803 " }), "ada@example.ng")).toEqual({
      name: "Ada Stores", description: null, phone: "0803", email: "ada@example.ng", address: null, city: null, state: null,
      country: null, zip_code: null,
    });
    expect(newShopFields(form({ email: "shop@example.ng" }), "ada@example.ng").email).toBe("shop@example.ng");
    expect(newShopFields(form({}), null).email).toBeNull();
  });

  it.each([
    [{ city: "Lagos", state: "Lagos", country: "NG", email: "a@b.co" }, "Lagos, Lagos, NG"],
    [{ city: "Ikeja", country: " ", email: "a@b.co" }, "Ikeja"],
    [{ city: "", email: "a@b.co" }, "a@b.co"],
    [{}, ""],
  ])("the switcher's second line of %j is %j", (row, line) => {
    expect(shopPlaceLine(row)).toBe(line);
  });
});

describe("a location's name", () => {
  it.each([
    ["Warehouse", "Warehouse"],
    ["  Back store  ", "Back store"],
    [x(120), x(120)],
  ])("%j is accepted as %j", (raw, name) => {
    expect(checkLocationName(raw)).toBe(name);
  });

  it.each([
    ["", "Name is required"],
    ["    ", "Name is required"],
    [x(121), "Name can be at most 120 characters"],
  ])("%j is refused with INVALID_INPUT: %s", (raw, message) => {
    expect(() => checkLocationName(raw)).toThrow(expect.objectContaining({ code: "INVALID_INPUT", message }));
  });

  it.each<[string, boolean, boolean]>([
    ["Warehouse", false, true],
    ["   ", false, false],
    ["", false, false],
    ["Warehouse", true, false],
  ])("the button for %j while saving=%s is enabled=%s", (raw, saving, enabled) => {
    expect(canSubmitLocation(raw, saving)).toBe(enabled);
  });
});

describe("a new shop's currency", () => {
  it.each([["NG", "NGN"], ["gh", "GHS"], [" KE ", "KES"], ["GB", "GBP"], ["FR", "EUR"], ["ZZ", "NGN"], ["", "NGN"], [null, "NGN"]])(
    "the country %j gives %s",
    (country, currency) => {
      expect(currencyForCountry(country)).toBe(currency);
    },
  );

  it("without a look-up, or when it fails, the default country's currency applies", async () => {
    expect(await newShopCurrency(null)).toBe("NGN");
    expect(await newShopCurrency(() => Promise.reject(new Error("Failed to fetch")))).toBe("NGN");
    expect(await newShopCurrency(async () => "GH")).toBe("GHS");
  });
});

describe("a public id", () => {
  it("has ten digits and lower-case letters, and bytes past the even split are drawn again", () => {
    expect(randomPublicId()).toMatch(/^[0-9a-z]{10}$/);
    // 252..255 would favour the first four letters; they are skipped.
    let first = true;
    const id = randomPublicId((b) => (first ? ((first = false), b.fill(255)) : b.fill(37)));
    expect(id).toBe("1111111111");
  });

  it("is tried at most five times until the server says one is free", async () => {
    const asked: string[] = [];
    let n = 0;
    const make = () => `id${n++}`;
    expect(await uniquePublicId(async (id) => (asked.push(id), asked.length < 3), make)).toBe("id2");
    await expect(uniquePublicId(async () => true, make)).rejects.toMatchObject({ message: PUBLIC_ID_COPY.exhausted });
  });

  it("offline, says an internet connection is needed", async () => {
    const failure = uniquePublicId(() => Promise.reject(new TypeError("Failed to fetch")));
    await expect(failure).rejects.toBeInstanceOf(AppError);
    await expect(failure).rejects.toMatchObject({ message: PUBLIC_ID_COPY.offline });
  });
});

describe("the editions", () => {
  it.each([["cook", "cook"], [" COOK ", "cook"], ["pos", "pos"], ["", "pos"], [undefined, "pos"], ["kitchen", "pos"]])(
    "the setting %j builds the %s edition",
    (setting, edition) => {
      expect(editionOf(setting)).toBe(edition);
    },
  );

  it("this program is the point-of-sale edition: a person without a shop chooses between creating and joining", () => {
    expect(APP_BRAND.fullName).toBe("Brenvik");
    expect(firstPickerView()).toBe("entry");
    expect(brandMark()).toBe("Brenvik");
    expect(APP_BRAND.verified.autoMs).toBeNull();
    expect(greeting(APP_BRAND, "Ada")).toBeNull();
  });

  it("the restaurant edition goes straight to the form and greets by name", () => {
    const cook = brandOf("cook");
    expect(firstPickerView(cook)).toBe("createShop");
    expect(brandMark(cook)).toBe("Brenvik Cook");
    expect(greeting(cook, "Ada")).toBe("Welcome, Ada");
  });
});
