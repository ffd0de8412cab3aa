// What one customer-display send costs the till's page: building the snapshot of a cart and its JSON
// text (the send compares texts), against the bare JSON text of the same cart lines as a baseline,
// and beside the 60 ms send delay. Prints medians, p95 and ratios.
import { it } from "vitest";
import { lineFromRow } from "../src/selling/cartLine";
import { benchRow } from "../src/selling/checkoutAutomation";
import { Helpers } from "../src/selling/money";
import { buildSnapshot, LatestLine } from "../src/displays/customerDisplaySnapshot";
import { CUSTOMER_DISPLAY_TIMING, DEFAULT_CUSTOMER_DISPLAY_PREFS } from "../src/displays/customerDisplayTypes";

const RUNS = Number(process.env.SNAPSHOT_RUNS ?? 400);

const pct = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * p))]!;
};

it("snapshot build and text against the cart's bare text", () => {
  for (const size of [10, 100]) {
    const cart = Array.from({ length: size }, (_, n) =>
      lineFromRow({ ...benchRow(`item-${n}`, 100 + n), discountType: n % 3 === 0 ? "percentage" : null, discountValue: n % 3 === 0 ? 10 : null }, 1 + (n % 4), "SALES"),
    );
    const latest = new LatestLine();
    const input = {
      now: Date.now(), prefs: { ...DEFAULT_CUSTOMER_DISPLAY_PREFS, enabled: true }, shop: { name: "Shop", logoKey: null }, cart, products: {}, variants: {},
      discount: null, taxSetting: null, payOpen: false, payments: [], method: null, cashText: "", later: false, customer: null, thanks: null,
      promos: [], banners: [], showcase: [], money: (x: number) => Helpers.currencyFormat(x, "NGN"),
    };
    // Warmed up first, so that the figures are the page's steady state rather than its first compile.
    for (let i = 0; i < 50; i += 1) JSON.stringify(buildSnapshot(input, latest));
    const built: number[] = [];
    const bare: number[] = [];
    for (let i = 0; i < RUNS; i += 1) {
      let t = performance.now();
      JSON.stringify(cart);
      bare.push(performance.now() - t);
      t = performance.now();
      JSON.stringify(buildSnapshot(input, latest));
      built.push(performance.now() - t);
    }
    const [bm, bp, sm, sp] = [pct(bare, 0.5), pct(bare, 0.95), pct(built, 0.5), pct(built, 0.95)];
    console.log(
      `${size} lines over ${RUNS} runs: snapshot median ${sm.toFixed(3)} ms, p95 ${sp.toFixed(3)} ms; bare cart text median ${bm.toFixed(3)} ms, p95 ${bp.toFixed(3)} ms; ` +
        `snapshot/bare median ${(sm / bm).toFixed(1)}x, p95 ${(sp / bp).toFixed(1)}x; snapshot p95 / send delay ${(sp / CUSTOMER_DISPLAY_TIMING.sendDelayMs).toFixed(4)}`,
    );
  }
}, 120_000);
