import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { ClockDialogView } from "../../src/identity/ClockDialog";

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/&#x27;/g, "'").replace(/&amp;/g, "&").replace(/\s+/g, " ");
const T = Date.parse("2026-03-02T09:00:00.000Z");

describe("clock dialog", () => {
  it.each([
    ["with a server sample: the real time and the plain offset", T - 7 * 60_000, "7 minutes ahead", "Check again"],
    ["without one: the offset is a lower bound and the real time unknown", null, "At least 10 minutes behind", "Check again"],
  ])("%s", (_l, realMs, offset, button) => {
    const skew = realMs === null ? -600_000 : 420_000;
    const html = renderToStaticMarkup(createElement(ClockDialogView, { deviceMs: T, skewMs: skew, realMs, checking: false, onCheck: () => {} }));
    const t = text(html);
    expect(t).toContain("Your computer's clock is wrong");
    expect(t).toContain(offset);
    expect(t).toContain(realMs === null ? "Connect to the internet to see it" : "Actual time");
    expect([...html.matchAll(/<button[^>]*>(.*?)<\/button>/g)].map((m) => text(m[1]!).trim())).toEqual([button]);
    expect(t).toContain("Every sale is saved with this time, so Brenvik is paused until it's right.");
    expect(t).toContain("To fix it");
  });

  it("shows Checking while a check runs", () => {
    const html = renderToStaticMarkup(createElement(ClockDialogView, { deviceMs: T, skewMs: 1e6, realMs: T, checking: true, onCheck: () => {} }));
    expect(text(html)).toContain("Checking");
    expect(html).toContain("disabled");
  });
});
