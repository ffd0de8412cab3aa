// The selling turn that local writes are stamped with. Page thread only; lives for the page.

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
    current = stamp;
  },
  get current(): TurnStamp | null {
    return current;
  },
  /** A paired till requires a turn for every write that goes to the server. */
  require(on: boolean): void {
    required = on;
  },
  forWrite(): TurnStamp | null {
    if (required && !current) throw new TurnRequiredError();
    return current;
  },
};
