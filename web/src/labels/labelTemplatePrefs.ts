// Where a shop's label designs live: on the server, shared by every till of the shop, with a copy in
// this web view's storage that a till without the server prints from. Page thread; the copy is read
// and written whole on each call.
import { ApiClient } from "../api/client";
import { printerStorage, type KeyValueStore } from "../printing/printerPrefs";
import { isValidDesign, type LabelDesign } from "./labelDesign";

export const LABEL_TEMPLATES_KEY = "brenvik_label_templates_v2:";

const enc = encodeURIComponent;
const base = (shopId: string) => `/v1/shops/${enc(shopId)}/settings/labels`;

/** The same storage the printer preference uses: this device's web view storage, or the tests' map. */
const storage = (): KeyValueStore | null => printerStorage();

function readCopy(shopId: string): LabelDesign[] {
  try {
    const text = storage()?.getItem(LABEL_TEMPLATES_KEY + shopId);
    const value: unknown = text ? JSON.parse(text) : [];
    return Array.isArray(value) ? value.filter(isValidDesign) : [];
  } catch {
    return [];
  }
}

function writeCopy(shopId: string, designs: LabelDesign[]): void {
  storage()?.setItem(LABEL_TEMPLATES_KEY + shopId, JSON.stringify(designs));
}

function fromServer(entry: unknown): unknown {
  if (typeof entry !== "object" || entry === null) return null;
  const e = entry as Record<string, unknown>;
  const design = typeof e.design === "object" && e.design !== null ? e.design : {};
  return { ...design, id: e.id, name: e.name };
}

export const LabelTemplatePrefs = {
  /** The server's designs, kept as the local copy; on any failure, the local copy. */
  async list(shopId: string): Promise<LabelDesign[]> {
    try {
      const answer = await ApiClient.request<unknown>(base(shopId));
      if (!Array.isArray(answer)) throw new Error("label designs: not a list");
      const designs = answer.map(fromServer).filter(isValidDesign);
      writeCopy(shopId, designs);
      return designs;
    } catch {
      return readCopy(shopId);
    }
  },

  /** Creates or replaces `design` on the server, then in the copy; a server failure throws and leaves the copy. */
  async save(shopId: string, design: LabelDesign): Promise<LabelDesign[]> {
    const { id, name, ...rest } = design;
    await ApiClient.request(`${base(shopId)}/${enc(id)}`, { method: "PUT", body: { name, design: rest } });
    const list = readCopy(shopId);
    const at = list.findIndex((d) => d.id === id);
    if (at >= 0) list[at] = design;
    else list.push(design);
    writeCopy(shopId, list);
    return list;
  },

  async remove(shopId: string, designId: string): Promise<LabelDesign[]> {
    await ApiClient.request(`${base(shopId)}/${enc(designId)}`, { method: "DELETE" });
    const list = readCopy(shopId).filter((d) => d.id !== designId);
    writeCopy(shopId, list);
    return list;
  },
};
