// The shop's weekly hours and special days, read from and saved to the server (the till's tables
// follow by sync). Every failure becomes the operation's own sentence with code `DB_ERROR`, and the
// server's reason where it wrote one for people.
import { ApiClient } from "../api/client";
import { failedBecause } from "../api/errors";
import { HOURS_TEXTS, specialDayFromRow, weekFromRows, type DayHours, type SpecialDay, type StoredDayHours } from "./shopHoursRules";

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/settings`;

async function call<T>(message: string, path: string, init: { method?: string; body?: unknown } = {}): Promise<T> {
  try {
    return await ApiClient.request<T>(path, init);
  } catch (e) {
    throw failedBecause(message, "DB_ERROR", e);
  }
}

const rows = (v: unknown): Array<Record<string, unknown>> => (Array.isArray(v) ? (v as Array<Record<string, unknown>>) : []);

export const ShopHoursRepo = {
  async week(shopId: string): Promise<DayHours[]> {
    return weekFromRows(rows(await call(HOURS_TEXTS.getHoursFailed, `${base(shopId)}/operating-hours`)));
  },
  async saveDays(shopId: string, hours: StoredDayHours[]): Promise<void> {
    await call(HOURS_TEXTS.saveHoursFailed, `${base(shopId)}/operating-hours/bulk`, { method: "POST", body: { hours } });
  },
  async specialDays(shopId: string): Promise<SpecialDay[]> {
    return rows(await call(HOURS_TEXTS.getDaysFailed, `${base(shopId)}/operating-exceptions`)).map(specialDayFromRow);
  },
  async saveSpecialDay(shopId: string, day: SpecialDay): Promise<void> {
    await call(HOURS_TEXTS.saveDaysFailed, `${base(shopId)}/operating-exceptions/bulk`, { method: "POST", body: { exceptions: [day] } });
  },
  async deleteSpecialDay(shopId: string, id: string): Promise<void> {
    await call(HOURS_TEXTS.deleteFailed, `${base(shopId)}/operating-exceptions/${encodeURIComponent(id)}`, { method: "DELETE" });
  },
};
