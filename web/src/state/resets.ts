const resets: (() => void)[] = [];
const accountResets: (() => void)[] = [];

/** Every in-page state holder that must be emptied on sign-out or shop switch registers here once. */
export function registerStoreReset(reset: () => void): void {
  resets.push(reset);
}

/** A holder of the signed-in account itself: emptied on sign-out, kept when the shop changes. */
export function registerAccountReset(reset: () => void): void {
  accountResets.push(reset);
}

export function resetAllStores(): void {
  for (const r of [...resets, ...accountResets]) r();
}

/** A shop switch: every holder of shop data is emptied, the signed-in session stays. */
export function resetShopStores(): void {
  for (const r of [...resets]) r();
}
