// Whether this computer is a paired till: set whenever the till's record is published (loaded,
// saved or forgotten), read by code that behaves differently on a till. Page thread only.
let till = false;

export const TillDevice = {
  set(isTill: boolean): void {
    till = isTill;
  },
  isTill: (): boolean => till,
};
