// The shop's label designs, shared by every till of the shop: listed, created or replaced under the
// till's own id, and removed. Kept in memory beside the shop store and forgotten on the control API's
// reset. Reading needs the "inventory" read right (the labels screen's own); changing a design needs
// "inventory" update, as it changes what every till prints.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import { keepPerServer } from "../keep.js";

const READ = 1;
const UPDATE = 4;
/** Enough for any shop; a bound so that a runaway client cannot grow the double without end. */
export const MAX_LABEL_DESIGNS = 200;
const MAX_ID = 100;

interface StoredDesign {
  id: string;
  name: string;
  design: Record<string, unknown>;
}

const books = new WeakMap<DevServer, Map<string, StoredDesign[]>>();
keepPerServer("label-designs", books);

function designsOf(dev: DevServer, shopId: string): StoredDesign[] {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = new Map()));
  let list = b.get(shopId);
  if (!list) b.set(shopId, (list = []));
  return list;
}

export function resetLabelDesigns(dev: DevServer): void {
  books.delete(dev);
}

function templateId(c: RestContext): string {
  const id = c.params.template ?? "";
  if (id === "" || id.length > MAX_ID) throw new ApiFail(400, "bad_request", "template id is required");
  // The built-in designs belong to every till's code, not to the shop.
  if (id.startsWith("preset:")) throw new ApiFail(400, "bad_request", "Built-in designs cannot be changed");
  return id;
}

function bodyOf(c: RestContext): { name: string; design: Record<string, unknown> } {
  const b = obj(c.body);
  if (typeof b.name !== "string" || b.name.trim() === "") throw new ApiFail(400, "bad_request", "name is required");
  const design = obj(b.design);
  if (design.paperMm !== 58 && design.paperMm !== 80) throw new ApiFail(400, "bad_request", "design.paperMm must be 58 or 80");
  if (typeof design.heightMm !== "number" || !Number.isFinite(design.heightMm)) throw new ApiFail(400, "bad_request", "design.heightMm must be a number");
  if (!Array.isArray(design.lines)) throw new ApiFail(400, "bad_request", "design.lines must be a list");
  const { id: _id, name: _name, ...rest } = design;
  return { name: b.name, design: rest };
}

export const LABEL_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/labels",
    handler: (c) => designsOf(c.dev, shopWithRight(c, "inventory", READ)),
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/settings/labels/{template}",
    handler: (c) => {
      const list = designsOf(c.dev, shopWithRight(c, "inventory", UPDATE));
      const id = templateId(c);
      const { name, design } = bodyOf(c);
      const entry: StoredDesign = { id, name, design };
      const at = list.findIndex((d) => d.id === id);
      if (at >= 0) list[at] = entry;
      else if (list.length >= MAX_LABEL_DESIGNS) throw new ApiFail(400, "bad_request", `A shop keeps up to ${MAX_LABEL_DESIGNS} label designs`);
      else list.push(entry);
      return entry;
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/settings/labels/{template}",
    handler: (c) => {
      const list = designsOf(c.dev, shopWithRight(c, "inventory", UPDATE));
      const id = templateId(c);
      const at = list.findIndex((d) => d.id === id);
      if (at < 0) throw new ApiFail(404, "not_found", "Label design not found");
      list.splice(at, 1);
      return { ok: true };
    },
  },
];
