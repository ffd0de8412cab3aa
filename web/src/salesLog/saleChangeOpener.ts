// Where the sales log hands a sale to the screens that change it (refund, edit, delete, payment).
// Those dialogs live with the sale changes; they register here, and until one has registered the log
// hides the entries that would open it. Page thread only.
import { create } from "zustand";

export type SaleChangeKind = "refund" | "delete" | "payment";

export interface SaleChangeOpener {
  /** Opens the dialog for `kind` on a sale; `asking`: the user lacks the right and asks someone who has it. */
  open(kind: SaleChangeKind, saleId: string, asking: boolean): void;
  /** Whether this opener offers `kind` at all. */
  offers(kind: SaleChangeKind): boolean;
  /** Opens the correction of one sold line's note, where the opener offers it. */
  openNote?(saleId: string, soldItemId: string): void;
}

const useOpener = create<{ opener: SaleChangeOpener | null }>(() => ({ opener: null }));

export const SaleChanges = {
  /** Registers the opener; the function it returns takes it away again. */
  register(opener: SaleChangeOpener): () => void {
    useOpener.setState({ opener });
    return () => {
      if (useOpener.getState().opener === opener) useOpener.setState({ opener: null });
    };
  },
  current: (): SaleChangeOpener | null => useOpener.getState().opener,
};

export const useSaleChangeOpener = (): SaleChangeOpener | null => useOpener((s) => s.opener);
