// Placeholder until the realtime client lands: frames are dropped.
export const WsClient = {
  dispatch: (_text: string): void => {},
};
