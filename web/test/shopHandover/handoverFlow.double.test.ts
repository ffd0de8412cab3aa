// A shop handed over against the backend double: a short code kept from the server, the offer
// accepted by the other person and, after the waiting period, the shop theirs.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { OwnershipCodeActions, useOwnershipStore, OWNERSHIP_STORE_INITIAL_STATE } from "../../src/ownership/ownershipStore";
import { TransferActions } from "../../src/shopHandover/transferActions";
import { control, requestsTo, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let ids: Record<string, string>;
let tokens: Record<string, string>;
let as = "owner";

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), manager: await seedId("user:manager") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  tokens = {
    owner: (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token,
    manager: (await control(dev, "POST", "/dev-sign-in", { email: "manager@shop.test" })).access_token,
  };
  as = "owner";
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => tokens[as]! });
  useOwnershipStore.setState({ ...OWNERSHIP_STORE_INITIAL_STATE });
});

const transfersPath = () => `/v1/shops/${ids.shop}/ownership-transfers`;

/** The last code the double e-mailed to `email`, typed into the form. */
async function typeCodeFor(email: string): Promise<void> {
  OwnershipCodeActions.setCode((await control(dev, "GET", `/sign-in/last-code?email=${encodeURIComponent(email)}`)).code);
}

describe("the code form", () => {
  it("never sends a five-digit code", async () => {
    await OwnershipCodeActions.sendCode();
    OwnershipCodeActions.setCode("12345");
    TransferActions.pick(ids.manager!);
    expect(await TransferActions.start(ids.shop!, [{ id: ids.manager!, name: "Bola Adeyemi" }])).toBeNull();
    expect(useOwnershipStore.getState().error).toBe("Enter the code we emailed you.");
    expect(requestsTo(dev, transfersPath())).toBe(0);
  });
});

describe("handing a shop over", () => {
  it("is offered, accepted with the other person's code, and theirs once the wait has passed", async () => {
    await OwnershipCodeActions.sendCode();
    await typeCodeFor("owner@shop.test");
    TransferActions.pick(ids.manager!);
    expect(await TransferActions.start(ids.shop!, [{ id: ids.manager!, name: "Bola Adeyemi" }])).toEqual({ ok: true, text: "Offer sent to Bola Adeyemi" });
    expect(useOwnershipStore.getState()).toMatchObject({ codeStep: "idle", code: "", shopTransfers: { live: { status: "pending", to_name: "Bola Adeyemi" } } });

    as = "manager";
    useOwnershipStore.setState({ ...OWNERSHIP_STORE_INITIAL_STATE });
    expect(await TransferActions.loadMine()).toBeNull();
    const offer = useOwnershipStore.getState().myTransfers[0]!;
    expect([offer.status, offer.from_name]).toEqual(["pending", "Amara Okafor"]);
    // A wrong code is refused and cleared.
    OwnershipCodeActions.setCode("000000");
    expect(await TransferActions.accept(offer.id)).toBeNull();
    expect(useOwnershipStore.getState()).toMatchObject({ error: "That code is wrong or has expired. Send a new one.", code: "" });
    await OwnershipCodeActions.sendCode();
    await typeCodeFor("manager@shop.test");
    expect(await TransferActions.accept(offer.id)).toEqual({ ok: true, text: "Accepted. The shop becomes yours after a 72-hour wait." });
    expect(useOwnershipStore.getState().myTransfers[0]!.status).toBe("accepted");

    await control(dev, "POST", "/shop-transfers/clock");
    expect(await TransferActions.loadMine()).toBe("You now own this shop.");
    expect((await control(dev, "GET", `/rows?table=shops&id=${ids.shop}`)).row.owner_id).toBe(ids.manager);

    // The old owner, still on the handover screen, learns the shop has left them.
    as = "owner";
    useOwnershipStore.setState({ shopTransfers: { live: { ...offer, status: "accepted" }, transfers: [] } });
    expect(await TransferActions.loadShop(ids.shop!)).toBe("This shop has a new owner. Your access has been updated.");
    // Or its start-up data has already caught up: said once.
    useOwnershipStore.setState({ shopTransfers: { live: { ...offer, status: "accepted" }, transfers: [] } });
    expect([TransferActions.ownerGone(ids.shop!), TransferActions.ownerGone(ids.shop!)]).toEqual(["This shop has a new owner. Your access has been updated.", null]);
  });
});
