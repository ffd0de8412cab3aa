// The selling turn that local writes are stamped with. Page thread only; lives for the page. The
// selling mode sets the stamp when a seller's turn begins and clears it when the screen locks; a
// paired till requires one, so nothing it writes reaches the outbox without a seller.

export interface TurnStamp {
  id: string;
  sellerId: string;
  startedAt: string;
}

export class TurnRequiredError extends Error {
  override readonly name = "TurnRequiredError";
  readonly code = "seller_required";
  constructor() {
    super("Sign in with your PIN first.");
  }
}

let current: TurnStamp | null = null;
let required = false;

export const OutboxTurn = {
  set(stamp: TurnStamp | null): void {
    current = stamp ? { id: stamp.id, sellerId: stamp.sellerId, startedAt: stamp.startedAt } : null;
  },
  get current(): TurnStamp | null {
    return current;
  },
  get required(): boolean {
    return required;
  },
  /** On while this device is a paired till. */
  require(on: boolean): void {
    required = on;
  },
  /** The stamp for a write about to create an outbox row; throws when a turn is required and none is set. */
  forWrite(): TurnStamp | null {
    if (required && !current) throw new TurnRequiredError();
    return current;
  },
};
