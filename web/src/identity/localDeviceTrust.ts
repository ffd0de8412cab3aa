// The start-up check of a person's shop on the desktop: whether local rows hold this computer trusted.
import { LocalDb } from "../db/localDb";
import { trustedLocally } from "./deviceRules";
import { ShopDevicesActions } from "./shopDevices";

export const LocalDeviceTrust = {
  async isTrusted(shopId: string): Promise<boolean> {
    const token = await ShopDevicesActions.getShopDevice(shopId);
    if (!token) return false;
    const rows = await LocalDb.query(
      "SELECT shop_id, device_token, trusted_at, revoked_at, deleted_at FROM shop_devices WHERE shop_id = :shopId AND device_token = :token",
      { shopId, token },
    );
    return trustedLocally(rows as never, shopId, token);
  },
};
