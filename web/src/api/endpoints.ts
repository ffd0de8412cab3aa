// Thin endpoint objects over ApiClient.request, one per area of the catalogue that a screen calls
// through an object rather than from its repository.
import { ApiClient, REAUTH_HEADER, SELLING_HEADER, type RequestOptions } from "./client";

const shop = (id: string) => `/v1/shops/${encodeURIComponent(id)}`;
const seg = (v: string) => encodeURIComponent(v);

/** "?k=v&..." from a filter object; keys whose value is null, undefined or empty are left out. */
export function queryOf(filters: Record<string, unknown>): string {
  const parts: string[] = [];
  for (const [k, v] of Object.entries(filters)) {
    if (v === null || v === undefined || v === "") continue;
    parts.push(`${encodeURIComponent(k)}=${encodeURIComponent(String(v))}`);
  }
  return parts.length ? `?${parts.join("&")}` : "";
}

const get = <T>(path: string, o: RequestOptions = {}) => ApiClient.request<T>(path, o);
const send = <T>(method: string, path: string, body?: unknown, o: RequestOptions = {}) =>
  ApiClient.request<T>(path, { ...o, method, body });

export interface TokenAnswer {
  access_token: string;
  id_token?: string;
  refresh_token?: string;
  expires_in: number;
}

const open: RequestOptions = { skipAuth: true };

export const AuthApi = {
  refresh: (body: { refresh_token: string; client_id: string }) => send<TokenAnswer>("POST", "/v1/auth/refresh", body, open),
  signOut: (body: { refresh_token: string; client_id: string }) => send<void>("POST", "/v1/auth/signout", body, open),
  otpRequest: (body: { email: string; client_id: string; given_name?: string; last_name?: string }) =>
    send<unknown>("POST", "/v1/auth/otp/request", body, open),
  otpVerify: (body: { email: string; code: string; session: string; client_id: string }) =>
    send<TokenAnswer>("POST", "/v1/auth/otp/verify", body, open),
  otpRetrySession(error: unknown): string | null {
    const body = (error as { body?: unknown } | null)?.body;
    const s = typeof body === "object" && body !== null ? (body as { session?: unknown }).session : undefined;
    return typeof s === "string" && s !== "" ? s : null;
  },
  oauthToken: (body: { code: string; redirect_uri: string; client_id: string; code_verifier: string }) =>
    send<TokenAnswer>("POST", "/v1/auth/oauth/token", body, open),
  checkEmailExists: (email: string) => get<{ exists: boolean }>(`/v1/auth/check-email?email=${encodeURIComponent(email)}`, open),
  reauthRequest: () => send<unknown>("POST", "/v1/auth/reauth/request"),
  reauthVerify: (body: { code: string }) => send<unknown>("POST", "/v1/auth/reauth/verify", body),
};

export const MeApi = {
  getMe: () => get<Record<string, unknown>>("/v1/me"),
};

export const ShopsApi = {
  getInitialData: (shopId?: string | null, deviceToken?: string | null) =>
    get<unknown>(`/v1/shops/initial-data${queryOf({ shop_id: shopId, device_token: deviceToken })}`),
  getUserShops: (options: { fresh?: boolean } = {}) => get<unknown>(`/v1/me/shops${options.fresh ? "?fresh=1" : ""}`),
};

export const TillsApi = {
  start: (publicKey: string, platform: string) => send<unknown>("POST", "/v1/device-pairing/start", { publicKey, platform }, open),
  claim: (pairingId: string, ts: number | string, signature: string) =>
    send<unknown>("POST", "/v1/device-pairing/claim", { pairingId, ts, signature }, open),
  refresh: (loginId: string, refreshToken: string, ts: number | string, signature: string) =>
    send<unknown>("POST", "/v1/device-auth/refresh", { loginId, refreshToken, ts, signature }, open),
  initialData: () => get<unknown>("/v1/device/initial-data"),
  pair: (shopId: string, body: { code: string; name: string; locationId: string }) =>
    send<unknown>("POST", `${shop(shopId)}/devices/pair`, body),
};

export const YourTillsApi = {
  list: (shopId: string) => get<{ tills: unknown[] }>(`${shop(shopId)}/pins/tills`),
  allow: (shopId: string, tillId: string, hours: number) => send<unknown>("PUT", `${shop(shopId)}/pins/tills/${seg(tillId)}`, { hours }),
  remove: (shopId: string, tillId: string) => send<unknown>("DELETE", `${shop(shopId)}/pins/tills/${seg(tillId)}`),
};

export const LegalApi = {
  status: (app: string) => get<unknown>(`/v1/me/legal?app=${encodeURIComponent(app)}`),
  accept: (app: string, context: string, documents: unknown, shopId: string | null) =>
    send<unknown>("POST", "/v1/me/legal/accept", { app, context, documents, shopId }),
};

export const InvitesApi = {
  getUserInvites: () => get<unknown>("/v1/me/invites"),
};

/** The most sessions sent in one batch upload. */
export const OFFLINE_UPLOAD_MAX = 200;

export const ActivityApi = {
  heartbeat: (shopId: string) => send<unknown>("POST", `${shop(shopId)}/device-sessions/heartbeat`, {}),
  endSession: (shopId: string, reason = "signed_out") => send<unknown>("POST", `${shop(shopId)}/device-sessions/end`, { reason }),
  uploadSessions: (shopId: string, sessions: unknown[]) => send<unknown>("POST", `${shop(shopId)}/device-sessions/batch`, { sessions }),
  online: (shopId: string) => get<unknown>(`${shop(shopId)}/activity/online`),
  devices: (shopId: string) => get<unknown>(`${shop(shopId)}/activity/devices`),
  deviceSessions: (shopId: string, deviceId: string, filters: Record<string, unknown> = {}) =>
    get<unknown>(`${shop(shopId)}/activity/devices/${seg(deviceId)}/sessions${queryOf(filters)}`),
  log: (shopId: string, filters: Record<string, unknown> = {}) => get<unknown>(`${shop(shopId)}/activity/log${queryOf(filters)}`),
  hours: (shopId: string, filters: Record<string, unknown> = {}) => get<unknown>(`${shop(shopId)}/activity/hours${queryOf(filters)}`),
  removeDevice: (shopId: string, deviceId: string) => send<unknown>("DELETE", `${shop(shopId)}/activity/devices/${seg(deviceId)}`),
  removeUnused: (shopId: string) => send<unknown>("POST", `${shop(shopId)}/activity/devices/remove-unused`, {}),
};

export const SERVER_TIME_LIMIT_MS = 10_000;

export const ServerTimeApi = {
  sample: () => get<{ time: string }>("/healthz", { skipAuth: true, timeoutMs: SERVER_TIME_LIMIT_MS }),
};

export const AsksApi = {
  list: (shopId: string, box: string) => get<unknown>(`${shop(shopId)}/asks?box=${encodeURIComponent(box)}`),
  people: (shopId: string, kind: string) => get<unknown>(`${shop(shopId)}/asks/people?kind=${encodeURIComponent(kind)}`),
  holds: (shopId: string) => get<unknown>(`${shop(shopId)}/asks/holds`),
  create: (shopId: string, body: unknown) => send<unknown>("POST", `${shop(shopId)}/asks`, body ?? {}),
  get: (shopId: string, askId: string) => get<unknown>(`${shop(shopId)}/asks/${seg(askId)}`),
  reply: (shopId: string, askId: string, text: string) => send<unknown>("POST", `${shop(shopId)}/asks/${seg(askId)}/messages`, { body: text }),
  done: (shopId: string, askId: string) => send<unknown>("POST", `${shop(shopId)}/asks/${seg(askId)}/done`, {}),
  close: (shopId: string, askId: string) => send<unknown>("POST", `${shop(shopId)}/asks/${seg(askId)}/close`, {}),
  keep: (shopId: string, askId: string) => send<unknown>("POST", `${shop(shopId)}/asks/${seg(askId)}/keep`, {}),
  decline: (shopId: string, askId: string, reason: string) => send<unknown>("POST", `${shop(shopId)}/asks/${seg(askId)}/decline`, { reason }),
  approve: (shopId: string, askId: string, refund?: unknown) =>
    send<unknown>("POST", `${shop(shopId)}/asks/${seg(askId)}/approve`, refund === undefined ? {} : { refund }),
};

export const AskHistoryApi = {
  page: (shopId: string, filters: Record<string, unknown>, cursor?: string | null) =>
    get<unknown>(`${shop(shopId)}/asks/history${queryOf({ ...filters, cursor })}`),
};

export const HandoversApi = {
  leave: (shopId: string, body: unknown) => send<unknown>("POST", `${shop(shopId)}/handovers`, body),
  async waiting(shopId: string): Promise<Record<string, unknown> | null> {
    const a = await get<{ handover?: Record<string, unknown> | null } | null>(`${shop(shopId)}/handovers/waiting`);
    const h = a?.handover;
    return h ? { ...h, methods: h.methods ?? [] } : null;
  },
  seen: (shopId: string, handoverId: string) => send<unknown>("POST", `${shop(shopId)}/handovers/${seg(handoverId)}/seen`, {}),
};

export const CASH_COUNT_ENABLED = false;

export const CashCountsApi = {
  count: (shopId: string, body: unknown) => send<unknown>("POST", `${shop(shopId)}/cash-counts`, body),
  mine: (shopId: string, from: string) => get<unknown>(`${shop(shopId)}/cash-counts/mine?from=${encodeURIComponent(from)}`),
  reason: (shopId: string, countId: string, reason: string) =>
    send<unknown>("POST", `${shop(shopId)}/cash-counts/${seg(countId)}/reason`, { reason }),
  settings: (shopId: string) => get<unknown>(`${shop(shopId)}/cash-counts/settings`),
  saveSettings: (shopId: string, shortAlert: unknown) => send<unknown>("PUT", `${shop(shopId)}/cash-counts/settings`, { shortAlert }),
};

export const EmailsApi = {
  sendReceipt: (shopId: string, saleId: string, email: string) =>
    send<unknown>("POST", `${shop(shopId)}/emails/receipt`, { saleId, email }),
};

export const SupportApi = {
  sendTicket: (shopId: string, body: unknown) => send<unknown>("POST", `${shop(shopId)}/support/tickets`, body),
};

export const REVIEW_REPLY_MAX = 500;

export const ReviewsApi = {
  list: (shopId: string, filter = "all", cursor?: string | null) =>
    get<unknown>(`${shop(shopId)}/reviews${queryOf({ filter: filter === "all" ? null : filter, cursor })}`),
  summary: (shopId: string) => get<unknown>(`${shop(shopId)}/reviews/summary`),
  reply: (shopId: string, kind: string, reviewId: string, text: string) =>
    send<unknown>("PUT", `${shop(shopId)}/reviews/${seg(kind)}/${seg(reviewId)}/reply`, { text }),
  removeReply: (shopId: string, kind: string, reviewId: string) =>
    send<unknown>("DELETE", `${shop(shopId)}/reviews/${seg(kind)}/${seg(reviewId)}/reply`),
};

export const OnlineInsightsApi = {
  get: (shopId: string, days = 28) => get<unknown>(`${shop(shopId)}/marketplace-insights?days=${days}`),
};

export const TeamApi = {
  async topSellers(shopId: string, from: string, to: string): Promise<unknown[]> {
    const a = await get<{ people?: unknown[] } | null>(
      `${shop(shopId)}/team/top-sellers?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`,
    );
    return a?.people ?? [];
  },
};

const reauth = (code: string): RequestOptions => ({ headers: { [REAUTH_HEADER]: code } });

export const PinsApi = {
  status: (shopId: string) => get<unknown>(`${shop(shopId)}/pins`),
  setMine: (shopId: string, pin: string, currentPin = "") => send<unknown>("PUT", `${shop(shopId)}/pins/me`, { pin, currentPin }),
  resetMine: (shopId: string, pin: string, code: string) => send<unknown>("PUT", `${shop(shopId)}/pins/me/reset`, { pin }, reauth(code)),
  keypad: (shopId: string, shuffle: boolean) => send<unknown>("PUT", `${shop(shopId)}/pins/me/keypad`, { shuffle }),
  setFor: (shopId: string, userId: string, pin: string) => send<unknown>("PUT", `${shop(shopId)}/pins/${seg(userId)}`, { pin }),
  clear: (shopId: string, userId: string) => send<unknown>("DELETE", `${shop(shopId)}/pins/${seg(userId)}`),
  check: (shopId: string, userId: string, pin: string) => send<unknown>("POST", `${shop(shopId)}/pins/check`, { userId, pin }),
  startSelling(shopId: string, userId: string, pin: string, stamp?: { id: string; startedAt: string } | null) {
    const body: Record<string, unknown> = { userId, pin };
    if (stamp) Object.assign(body, { offlineTurnId: stamp.id, startedAt: stamp.startedAt });
    // Sent empty, so that no earlier selling token rides along.
    return send<unknown>("POST", `${shop(shopId)}/pins/selling`, body, { headers: { [SELLING_HEADER]: "" } });
  },
  endSelling: (shopId: string, token: string) =>
    send<unknown>("DELETE", `${shop(shopId)}/pins/selling`, undefined, { headers: { [SELLING_HEADER]: token } }),
};

export const DeletionApi = {
  checkShop: (shopId: string) => get<unknown>(`${shop(shopId)}/deletion-check`),
  deleteShop: (shopId: string, confirmName: string, code: string) =>
    send<unknown>("DELETE", shop(shopId), { confirm_name: confirmName }, reauth(code)),
  checkAccount: () => get<unknown>("/v1/me/deletion-check"),
  deleteAccount: (shops: Array<{ shop_id: string; action: string }>, code: string) => send<unknown>("DELETE", "/v1/me", { shops }, reauth(code)),
  restoreAccount: () => send<unknown>("POST", "/v1/me/restore", {}),
  async deletedShops(): Promise<unknown[]> {
    const a = await get<{ shops?: unknown[] } | null>("/v1/me/deleted-shops");
    return a?.shops ?? [];
  },
  restoreShop: (shopId: string) => send<unknown>("POST", `/v1/me/shops/${encodeURIComponent(shopId)}/restore`, {}),
  /** The blockers of a "deletion_blocked" refusal; null for any other error. */
  blockedDetails(error: unknown): unknown[] | null {
    const body = (error as { body?: unknown } | null)?.body as { error?: { code?: unknown; details?: { blockers?: unknown } } } | null;
    if (body?.error?.code !== "deletion_blocked") return null;
    const b = body.error.details?.blockers;
    return Array.isArray(b) ? b : [];
  },
};

export const TransfersApi = {
  list: (shopId: string) => get<unknown>(`${shop(shopId)}/ownership-transfers`),
  start: (shopId: string, toUserId: string, code: string) =>
    send<unknown>("POST", `${shop(shopId)}/ownership-transfers`, { to_user_id: toUserId }, reauth(code)),
  stop: (shopId: string, transferId: string) => send<unknown>("DELETE", `${shop(shopId)}/ownership-transfers/${seg(transferId)}`),
  offered: () => get<unknown>("/v1/me/ownership-transfers"),
  accept: (transferId: string, code: string) =>
    send<unknown>("POST", `/v1/me/ownership-transfers/${seg(transferId)}/accept`, {}, reauth(code)),
  decline: (transferId: string) => send<unknown>("POST", `/v1/me/ownership-transfers/${seg(transferId)}/decline`, {}),
};
