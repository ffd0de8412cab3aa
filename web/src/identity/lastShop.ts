// The shop each person last opened, in local storage and mirrored in a cookie.
import { Storage } from "../db/storage";
import { useAuthStore } from "../state/auth";

const key = (userId: string) => `last_shop_id_${userId}`;

function setCookie(text: string): void {
  if (typeof document !== "undefined") document.cookie = text;
}

export const LastShop = {
  sessionUserId: (): string | null => useAuthStore.getState().session?.user.id || null,
  get: (userId: string): Promise<string | null> => Storage.getItem(key(userId)),
  async set(userId: string, shopId: string): Promise<void> {
    await Storage.setItem(key(userId), shopId);
    setCookie(`${key(userId)}=${encodeURIComponent(shopId)}; path=/; max-age=31536000`);
  },
  async clear(userId: string): Promise<void> {
    await Storage.removeItem(key(userId));
    setCookie(`${key(userId)}=; path=/; max-age=0`);
  },
};
