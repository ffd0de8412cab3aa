// The design tab for a built-in design and for one of the shop's, rendered to markup, and what saving
// a built-in design stores.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { LABEL_PRESETS, designToSave, type LabelDesign } from "../../src/labels/labelDesign";
import { LabelDesignTab, OFFSET_HINT } from "../../src/labels/LabelDesignTab";

const PRICE = LABEL_PRESETS[0]!;
const tab = (design: LabelDesign, saved: LabelDesign[], hasPrinter: boolean, typed: { heightText?: string; offsetMm?: string } = {}) =>
  renderToStaticMarkup(
    createElement(LabelDesignTab, {
      design, saved, hasPrinter, offsetMm: typed.offsetMm ?? "", heightText: typed.heightText ?? null, busy: false,
      onPick() {}, onChange() {}, onOffset() {}, onHeight() {}, onSave() {}, onDelete() {},
    }),
  );
const lines = (html: string) => html.replace(/<[^>]+>/g, "\n").replace(/&#x27;/g, "'").split("\n").map((t) => t.trim()).filter(Boolean);

describe("the design tab", () => {
  it("offers saving a built-in design but never deleting it, and the offset only with a printer", () => {
    const shown = lines(tab(PRICE, [], false));
    expect(shown).toContain("Save design");
    expect(shown).not.toContain("Delete design");
    expect(shown).not.toContain("Line up with the stickers");
    expect([...tab(PRICE, [], false).matchAll(/data-line="([^"]+)"/g)].map((m) => m[1])).toEqual(["Name", "Variant", "Price", "Barcode"]);
  });

  it("offers deleting the shop's own design, and the offset with its hint when a printer is saved", () => {
    const own = { ...PRICE, id: "d1", name: "Jars" };
    const shown = lines(tab(own, [own], true));
    expect(shown).toEqual(expect.arrayContaining(["Delete design", "Line up with the stickers", OFFSET_HINT]));
  });

  // The height and the offset stay as typed; one the label cannot take is refused beneath its box.
  it.each([
    ["1234", "", ["Use a whole number of mm from 10 to 150"]],
    ["5", "", ["Use a whole number of mm from 10 to 150"]],
    ["", "", ["Use a whole number of mm from 10 to 150"]],
    ["40", "75", ["Use a whole number of mm from 0 to 60"]],
    ["40", "3.5", ["Use a whole number of mm from 0 to 60"]],
    ["150", "60", []],
    ["40", "", []],
  ])("height %j and offset %j: said %j", (heightText, offsetMm, said) => {
    const html = tab({ ...PRICE, id: "d1" }, [], true, { heightText, offsetMm });
    expect(html).toMatch(new RegExp(`aria-label="Label height"[^>]*value="${heightText}"`));
    expect(html).toMatch(new RegExp(`aria-label="Print starts"[^>]*value="${offsetMm.replace(".", "\\.")}"`));
    expect([...html.matchAll(/class="labels-refusal"[^>]*>([^<]+)</g)].map((m) => m[1])).toEqual(said);
  });

  it("saves a built-in design as a new design and leaves the preset as it was", () => {
    const before = JSON.stringify(LABEL_PRESETS);
    const saved = designToSave(PRICE);
    expect(saved.id).toMatch(/^[0-9a-f-]{36}$/);
    expect({ ...saved, id: PRICE.id }).toEqual(PRICE);
    saved.lines[0]!.text = "changed";
    expect(JSON.stringify(LABEL_PRESETS)).toBe(before);
    const own = { ...PRICE, id: "d1" };
    expect(designToSave(own)).toBe(own);
  });
});
