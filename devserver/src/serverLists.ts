// What the double remembers outside its SQLite shop (e-mailed receipts, handovers, requests, device
// sessions): one list per running server, forgotten on reset; kept under `name` in the data folder
// when the double has one, else gone with the server.
import { keepPerServer } from "./keep.js";
import type { DevServer } from "./server.js";

export function serverLists<T>(name: string): { of(dev: DevServer): T[]; reset(dev: DevServer): void } {
  const lists = new WeakMap<DevServer, T[]>();
  keepPerServer(name, lists);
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
