// Placeholder until the lifecycle lands: the pages run without the sync engine.
export type FlushResult = "sent" | "timeout" | "offline" | "error" | "no_access";
export interface FlushOutcome {
  shopId: string;
  result: FlushResult;
  error: string | null;
}

export const DesktopSync = {
  start: (): (() => void) => () => {},
  reconcileNow: (): Promise<void> => Promise.resolve(),
  activeShopId: (): string | null => null,
  retryNow: (): Promise<void> => Promise.resolve(),
  syncNow: (): Promise<void> => Promise.resolve(),
  flush: (_shopIds: string[], _onShop?: (shopId: string) => void): Promise<FlushOutcome[]> => Promise.resolve([]),
};
