// Whose rights a pushed change is judged by. A person's push acts as that person. A paired till has
// no rights of its own (its screens drop every right when nobody is signed in at it): each of its
// changes acts as the seller of the selling turn it was made in, and a change made in no turn, or in a
// turn of nobody this server can name, acts as nobody.

import { sellerOfTillTurn } from "./rest_pins.js";
import type { DevServer } from "./server.js";
import { tillsOf } from "./tills.js";

export class PushActors {
  private readonly deviceId: string | null;
  private readonly tillPrincipal: boolean;
  /** The seller each known turn names, the server's own and those tills sent; read once per push. */
  private readonly named = new Map<string, string | null>();

  /**
   * `principal` is the push's signed-in user: a person's id, or a paired till's "device:<id>". Made
   * after the push's turns are stored, so that a turn named in the same push counts.
   */
  constructor(private readonly dev: DevServer, private readonly shopId: string, private readonly principal: string) {
    this.tillPrincipal = principal.startsWith("device:");
    this.deviceId = this.tillPrincipal ? (tillsOf(dev).deviceOf(principal)?.id ?? null) : null;
    if (this.deviceId !== null) for (const t of dev.store.turns(shopId)) this.named.set(t.id, t.seller_id);
  }

  /** The person a mutation acts as, or null when it acts as nobody. */
  of(turnId: unknown): string | null {
    if (!this.tillPrincipal) return this.principal;
    if (this.deviceId === null || typeof turnId !== "string" || turnId === "") return null;
    const seller = sellerOfTillTurn(this.dev, this.shopId, this.deviceId, turnId, this.named.get(turnId) ?? null);
    // A seller who has since left the shop, or been suspended, writes nothing more.
    return seller !== null && this.dev.store.canAccess(seller, this.shopId) ? seller : null;
  }
}
