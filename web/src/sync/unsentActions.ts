// Placeholder until unsent-change tracking lands: nothing is ever waiting.
export const UnsentActions = {
  start: (): (() => void) => () => {},
  confirmSignOut: (): Promise<boolean> => Promise.resolve(true),
};
