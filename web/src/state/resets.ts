const resets: (() => void)[] = [];

/** Every in-page state holder that must be emptied on sign-out or shop switch registers here once. */
export function registerStoreReset(reset: () => void): void {
  resets.push(reset);
}

export function resetAllStores(): void {
  for (const r of [...resets]) r();
}
