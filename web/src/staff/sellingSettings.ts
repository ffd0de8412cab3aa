// The shared-device settings of a shop in local storage: whether the mode is on and the auto-lock time.
import { SELLING_IDLE_DEFAULT, SELLING_IDLE_OPTIONS, SHARED_TILL_KEY } from "./sellingRules";
import { localKeyValue, readJson, writeJson, type KeyValue } from "./webStorage";

export interface SellingSettings {
  isOn: boolean;
  idleMinutes: number;
}

let kv: KeyValue = localKeyValue;
const keyOf = (shopId: string) => `${SHARED_TILL_KEY}.${shopId}`;

export const SellingSettingsStore = {
  configure(storage: KeyValue): void {
    kv = storage;
  },
  read(shopId: string): SellingSettings {
    const s = readJson<Partial<SellingSettings>>(kv, keyOf(shopId));
    const minutes = s?.idleMinutes;
    return {
      isOn: s?.isOn === true,
      idleMinutes: SELLING_IDLE_OPTIONS.some((o) => o.minutes === minutes) ? (minutes as number) : SELLING_IDLE_DEFAULT,
    };
  },
  write(shopId: string, s: SellingSettings): void {
    writeJson(kv, keyOf(shopId), { isOn: s.isOn, idleMinutes: s.idleMinutes });
  },
};
