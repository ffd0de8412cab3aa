// Support tickets: a member of the shop writes to the maker. The double keeps each ticket for tests
// (control GET /support-tickets) and refuses with 429 past a day's allowance per person.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { serverLists } from "../serverLists.js";

type Json = Record<string, unknown>;

export interface SupportTicket {
  id: string;
  shop_id: string;
  user_id: string;
  topic: string;
  message: string;
  platform: string;
  app_version: string;
  created_at: string;
}

/** Tickets one person may send in a day. */
export const SUPPORT_TICKETS_PER_DAY = 5;
const DAY_MS = 86_400_000;
const TOPICS = new Set(["problem", "question", "billing", "idea"]);
const MIN = 10;
const MAX = 4000;

const tickets = serverLists<SupportTicket>("support-tickets");
export const supportTicketsOf = tickets.of;
export const resetSupportTickets = tickets.reset;

function send(c: RestContext): Json {
  const shopId = shopOf(c);
  const body = obj(c.body);
  const topic = typeof body.topic === "string" && TOPICS.has(body.topic) ? body.topic : null;
  if (!topic) throw new ApiFail(400, "bad_request", "topic must be one of problem, question, billing, idea");
  const message = typeof body.message === "string" ? body.message.trim() : "";
  const length = [...message].length;
  if (length < MIN || length > MAX) throw new ApiFail(400, "bad_request", `message must have ${MIN} to ${MAX} characters`);
  const list = supportTicketsOf(c.dev);
  const since = Date.now() - DAY_MS;
  if (list.filter((t) => t.user_id === c.userId && Date.parse(t.created_at) > since).length >= SUPPORT_TICKETS_PER_DAY) {
    throw new ApiFail(429, "rate_limited", "Too many support tickets today");
  }
  const t: SupportTicket = {
    id: randomUUID(), shop_id: shopId, user_id: c.userId, topic, message,
    platform: body.platform === "desktop" ? "desktop" : "web", app_version: typeof body.app_version === "string" ? body.app_version : "",
    created_at: new Date().toISOString(),
  };
  list.push(t);
  return { id: t.id };
}


export const SUPPORT_TICKET_ROUTES: RestRoute[] = [{ method: "POST", path: "/v1/shops/{shop}/support/tickets", handler: send }];
