// A till paired against the backend double the way a shop does it: the till asks for a code, the
// owner (whose token the REST client holds while the till is not paired) types it on their own device.
import { expect } from "vitest";
import { TillsApi } from "../../src/api/endpoints";
import { AddTill, useAddTillStore } from "../../src/identity/addTill";
import { TillBoot } from "../../src/identity/tillBoot";
import { TillLogin } from "../../src/identity/tillLogin";
import { createTillPairing, useTillPairingStore } from "../../src/identity/tillPairing";
import { TillRules } from "../../src/identity/tillRules";

async function waitFor(ok: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 500 && !ok(); i++) await new Promise((r) => setTimeout(r, 10));
  if (!ok()) throw new Error(`timed out waiting for ${what}`);
}

/** Pairs this page's till as `name` at the location; the code is typed as shown, in lower case. */
export async function pairThisTill(shopId: string, locationId: string, name = "Front till"): Promise<void> {
  let opened = 0;
  const pairing = createTillPairing({
    api: { start: (k, p) => TillsApi.start(k, p), claim: (id, ts, sig) => TillsApi.claim(id, ts, sig) },
    login: TillLogin,
    now: () => Date.now(),
    after: (_ms, run) => {
      const t = setTimeout(run, 20);
      return () => clearTimeout(t);
    },
  });
  await pairing.start(TillBoot.platform(), () => opened++);
  const { status, code } = useTillPairingStore.getState();
  expect(status).toBe("waiting");
  AddTill.open(null, [locationId]);
  AddTill.setCode(TillRules.showCode(code!).toLowerCase());
  AddTill.setName(`  ${name} `);
  await AddTill.submit(shopId);
  expect(useAddTillStore.getState()).toMatchObject({ error: null, added: { name } });
  await waitFor(() => useTillPairingStore.getState().status === "paired", "the claim");
  expect(opened).toBe(1);
}
