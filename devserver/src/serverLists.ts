// What the double remembers outside its SQLite shop (e-mailed receipts, handovers, requests, device
// sessions): one list per running server, forgotten on reset, gone with the server.
import type { DevServer } from "./server.js";

export function serverLists<T>(): { of(dev: DevServer): T[]; reset(dev: DevServer): void } {
  const lists = new WeakMap<DevServer, T[]>();
  return {
    of(dev) {
      let list = lists.get(dev);
      if (!list) lists.set(dev, (list = []));
      return list;
    },
    reset(dev) {
      lists.delete(dev);
    },
  };
}
