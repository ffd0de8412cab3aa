/** Whether this computer is a paired till; set once the pairing record is loaded. Page thread only. */
let till = false;

export const TillDevice = {
  set(isTill: boolean): void {
    till = isTill;
  },
  isTill: (): boolean => till,
};
