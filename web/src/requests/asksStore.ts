// The requests between staff as the dashboard holds them: the boxes, the open card, the holds and the
// drafts. Thread rule: the page's single thread. Lifetime: one store for the page; reset on sign-out and
// whenever the shop or the person changes (holds survive a person change). Overlapping answers are
// dropped by the shop and person guards, and people lists by the draft's id.
import { create } from "zustand";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import {
  ASKS_COPY,
  AskSheetRules,
  CARD_FAILURES,
  AskFormat,
  AskRefund,
  ReceivedAskRules,
  jobSection,
  mergeAsks,
  placeAsk,
  readAsk,
  waitsOnMe,
  type Ask,
  type AskBox,
  type AskHold,
  type AskPerson,
  type ReceivedLine,
  type RefundOption,
  type SheetDraft,
  type SheetProduct,
} from "./askRules";
import { AsksApi } from "./asksApi";
import { ReceivedProductsRepo, type ReceivedProduct, type ReceivedSupplier } from "./receivedProducts";
import { AskWhisper } from "./askWhisper";
import { PlainError } from "../api/errors";

export interface AskSheet extends SheetDraft {
  clientId: string;
  product: SheetProduct;
  optionId: string | null;
  people: AskPerson[];
  peopleLoading: boolean;
  to: string | null;
  peopleError: string | null;
  isSending: boolean;
  error: string | null;
  sentTo: string | null;
}

export interface AskJob {
  key: number;
  askId: string;
  kind: string;
  itemId: string | null;
  itemName: string | null;
  saleId: string | null;
  payload: Record<string, unknown>;
}

export interface SaleAskDraft {
  clientId: string;
  kind: "sale_delete" | "sale_change";
  saleId: string;
  request: Record<string, unknown>;
  newTotal: number;
  /** Money to give back: the sale's total less the new one. */
  back: number;
  people: AskPerson[];
  to: string | null;
  isSending: boolean;
  error: string | null;
}

export interface VariantPicker {
  itemId: string;
  name: string;
  variants: ReceivedProduct[];
  loading: boolean;
  error: string | null;
}

export interface ReceivedDraft {
  clientId: string;
  mode: "received" | "buy";
  lines: ReceivedLine[];
  supplier: ReceivedSupplier | null;
  suppliers: ReceivedSupplier[];
  note: string;
  people: AskPerson[];
  peopleLoading: boolean;
  to: string | null;
  peopleError: string | null;
  isSending: boolean;
  error: string | null;
  /** The search as typed, and the copy the results answer, taken once typing pauses. */
  search: string;
  query: string;
  results: ReceivedProduct[];
  searching: boolean;
  searchError: string | null;
  /** Open while a product with variants waits for one of them to be chosen. */
  picker: VariantPicker | null;
}

/** Quiet typing before the product search runs. */
export const RECEIVED_SEARCH_QUIET_MS = 250;

export interface AsksState {
  shopId: string | null;
  personId: string | null;
  asksMap: Record<string, Ask>;
  boxIds: Record<AskBox, string[]>;
  loadedBoxes: AskBox[];
  box: AskBox;
  waitingOnMe: number;
  isLoading: boolean;
  error: string | null;
  isListOpen: boolean;
  cardId: string | null;
  cardLoading: boolean;
  acting: boolean;
  cardError: string | null;
  reply: string;
  declining: boolean;
  declineReason: string;
  refund: RefundOption | null;
  whispered: string[];
  /** Set once my "For you" box has loaded: asks waiting on me after that are announced. */
  whisperReady: boolean;
  job: AskJob | null;
  holds: AskHold[];
  sheet: AskSheet | null;
  saleAsk: SaleAskDraft | null;
  received: ReceivedDraft | null;
}

const EMPTY_BOXES: Record<AskBox, string[]> = { for_you: [], asked: [], done: [] };
const CARD_RESET = { cardId: null, cardLoading: false, acting: false, cardError: null, reply: "", declining: false, declineReason: "", refund: null };
const INITIAL: AsksState = {
  shopId: null,
  personId: null,
  asksMap: {},
  boxIds: EMPTY_BOXES,
  loadedBoxes: [],
  box: "for_you",
  waitingOnMe: 0,
  isLoading: false,
  error: null,
  isListOpen: false,
  ...CARD_RESET,
  whispered: [],
  whisperReady: false,
  job: null,
  holds: [],
  sheet: null,
  saleAsk: null,
  received: null,
};

export const useAsksStore = create<AsksState>(() => ({ ...INITIAL }));
registerStoreReset(() => {
  holdRun = null;
  stopSearchTimer();
  useAsksStore.setState({ ...INITIAL });
});

const get = () => useAsksStore.getState();
const set = (p: Partial<AsksState>) => useAsksStore.setState(p);
const failure = (e: unknown, fallback: string) => (e instanceof Error && e.name === "ApiError" ? PlainError.own(e, fallback) : fallback);
const newId = () => crypto.randomUUID();
const readFailure = (e: unknown, fallback: string) => (e instanceof Error ? PlainError.own(e, fallback) : fallback);

/**
 * Who "I" am on this page: the member selling with a PIN, else the signed-in account, except on a
 * computer paired as a till, where nobody is until someone sells. Joined by the hosts to the selling
 * store and the session.
 */
export const AskContext = {
  me(o: { sellerId: string | null; accountId: string | null; isTill: boolean }): string | null {
    if (o.sellerId) return o.sellerId;
    return o.isTill ? null : o.accountId;
  },
};

/** Whether a section may be opened, for jobs; joined by the hosts to the navigation's rights. */
let mayOpen: (section: string) => boolean = () => true;
/** How a new ask waiting on me is announced; joined by the hosts to the toasts. */
let announce: (ask: Ask) => void = () => {};
let jobKey = 0;

/** Announces what newly waits on me among `asks`, once each. */
function whisperNew(asks: readonly Ask[]): void {
  const { personId: me, whispered, whisperReady } = get();
  if (!me) return;
  for (const a of AskWhisper.fresh(asks, me, whispered, whisperReady)) {
    AsksActions.whisper(a.id);
    announce(a);
  }
}

export const AsksActions = {
  configure(o: { mayOpen?: (section: string) => boolean; announce?: (ask: Ask) => void }): void {
    if (o.mayOpen) mayOpen = o.mayOpen;
    if (o.announce) announce = o.announce;
  },

  /** The shop and the person whose asks are shown; anything else resets (the holds stay for the same shop). */
  setContext(shopId: string | null, personId: string | null): void {
    const s = get();
    if (s.shopId === shopId && s.personId === personId) return;
    const holds = s.shopId === shopId ? s.holds : [];
    set({ ...INITIAL, shopId, personId, holds });
    if (shopId && personId) void AsksActions.refresh();
    else if (shopId) void AskHoldActions.refresh();
  },

  async load(box: AskBox): Promise<void> {
    const { shopId, personId } = get();
    if (!shopId || !personId) return;
    set({ isLoading: true, error: null });
    try {
      const r = await AsksApi.box(shopId, box);
      if (get().shopId !== shopId || get().personId !== personId) return;
      const asksMap = { ...get().asksMap };
      for (const a of r.asks) asksMap[a.id] = mergeAsks(asksMap[a.id], a);
      set({
        asksMap,
        boxIds: { ...get().boxIds, [box]: r.asks.map((a) => a.id) },
        loadedBoxes: [...get().loadedBoxes.filter((b) => b !== box), box],
        waitingOnMe: r.waitingOnMe,
        isLoading: false,
      });
      if (box !== "for_you") return;
      const mine = r.asks.map((a) => asksMap[a.id]!);
      if (get().whisperReady) whisperNew(mine);
      else set({ whispered: AskWhisper.known(mine, personId, get().whispered), whisperReady: true });
    } catch (e) {
      if (get().shopId !== shopId || get().personId !== personId) return;
      set({ isLoading: false, error: failure(e, ASKS_COPY.loadFailed) });
    }
  },

  async refresh(): Promise<void> {
    set({ loadedBoxes: [] });
    const jobs = [AsksActions.load("for_you"), AsksActions.load("asked"), AskHoldActions.refresh()];
    if (get().isListOpen && get().box === "done") jobs.push(AsksActions.load("done"));
    await Promise.all(jobs);
  },

  /** One ask from an answer or a frame: merged, placed in its box, the waiting count kept in step. */
  apply(ask: Ask): void {
    const { shopId, personId: me, asksMap, boxIds } = get();
    if (!me || ask.shopId !== shopId || (ask.from.id !== me && ask.to.id !== me)) return;
    const before = asksMap[ask.id];
    const merged = mergeAsks(before, ask);
    if (merged === before) return;
    const change = Number(waitsOnMe(merged, me)) - Number(waitsOnMe(before, me));
    set({
      asksMap: { ...asksMap, [ask.id]: merged },
      boxIds: placeAsk(boxIds, merged, me),
      waitingOnMe: Math.max(0, get().waitingOnMe + change),
    });
    whisperNew([merged]);
    if (ask.kind === "item_hold") void AskHoldActions.refresh();
  },

  /** An "ask" frame: applied only with a text id and a text status. */
  frame(data: unknown): void {
    if (typeof data !== "object" || data === null) return;
    const d = data as { id?: unknown; status?: unknown };
    if (typeof d.id !== "string" || typeof d.status !== "string") return;
    const a = readAsk(data);
    if (a) AsksActions.apply(a);
  },

  openList(box: AskBox = get().box): void {
    set({ isListOpen: true, box });
    if (!get().loadedBoxes.includes(box)) void AsksActions.load(box);
  },
  closeList: () => set({ isListOpen: false }),
  whisper: (id: string) => set({ whispered: [...get().whispered, id] }),
};

// ---- holds: one request at a time; one asked for meanwhile runs once more afterwards

let holdRun: Promise<void> | null = null;
let holdAgain = false;

export const AskHoldActions = {
  refresh(): Promise<void> {
    if (holdRun) {
      holdAgain = true;
      return holdRun;
    }
    const run = async () => {
      do {
        holdAgain = false;
        const shopId = get().shopId;
        if (!shopId) return;
        try {
          const holds = await AsksApi.holds(shopId);
          if (get().shopId === shopId) set({ holds });
        } catch (e) {
          log.warn("[Asks] could not load the holds", e instanceof Error ? e.message : "");
        }
      } while (holdAgain);
    };
    holdRun = run().finally(() => {
      holdRun = null;
    });
    return holdRun;
  },
};

// ---- the open card: one action at a time

async function act(what: keyof typeof CARD_FAILURES, call: (shopId: string, id: string) => Promise<Ask>, after: Partial<AsksState> = {}): Promise<boolean> {
  const { shopId, cardId, acting } = get();
  if (!shopId || !cardId || acting) return false;
  set({ acting: true, cardError: null });
  try {
    const a = await call(shopId, cardId);
    if (get().shopId !== shopId) return false;
    AsksActions.apply(a);
    set({ acting: false, ...after });
    return true;
  } catch (e) {
    if (get().shopId === shopId) set({ acting: false, cardError: failure(e, CARD_FAILURES[what]) });
    return false;
  }
}

export const AskCardActions = {
  async open(id: string): Promise<void> {
    const { shopId } = get();
    if (!shopId) return;
    set({ ...CARD_RESET, cardId: id, cardLoading: true, isListOpen: false });
    try {
      const a = await AsksApi.get(shopId, id);
      if (get().shopId !== shopId || get().cardId !== id) return;
      AsksActions.apply(a);
      set({ cardLoading: false });
    } catch (e) {
      if (get().cardId === id) set({ cardLoading: false, cardError: failure(e, CARD_FAILURES.open) });
    }
  },
  close: () => set({ ...CARD_RESET }),
  setReply: (reply: string) => set({ reply }),
  startDecline: () => set({ declining: true, declineReason: "" }),
  setDeclineReason: (declineReason: string) => set({ declineReason }),
  chooseRefund: (refund: RefundOption | null) => set({ refund }),

  reply(): Promise<boolean> {
    const body = get().reply.trim();
    if (!body) return Promise.resolve(false);
    return act("reply", (s, id) => AsksApi.reply(s, id, body), { reply: "" });
  },
  done: () => act("done", (s, id) => AsksApi.act(s, id, "done")),
  close_: () => act("close", (s, id) => AsksApi.act(s, id, "close")),
  keep: () => act("keep", (s, id) => AsksApi.act(s, id, "keep")),
  decline(): Promise<boolean> {
    const reason = get().declineReason.trim();
    if (!reason) return Promise.resolve(false);
    return act("decline", (s, id) => AsksApi.act(s, id, "decline", { reason }), { declining: false, declineReason: "" });
  },
  approve(): Promise<boolean> {
    const ask = get().cardId ? get().asksMap[get().cardId!] : undefined;
    if (!ask) return Promise.resolve(false);
    const body = AskRefund.shown(ask) ? AskRefund.approveBody(ask, get().refund) : {};
    return act("approve", (s, id) => AsksApi.act(s, id, "approve", body));
  },
};

// ---- jobs: the place where an ask is handled

export const AskJobActions = {
  /** Starts working on an ask; the section to move the dashboard to, or null when it has none. */
  start(id: string): string | null {
    const a = get().asksMap[id];
    if (!a) return null;
    const section = jobSection(a, mayOpen);
    if (!section) return null;
    set({ job: { key: ++jobKey, askId: a.id, kind: a.kind, itemId: a.itemId, itemName: a.itemName, saleId: a.saleId, payload: a.payload } });
    return section;
  },
  finish: () => set({ job: null }),
};

// ---- the product request sheet

async function loadPeople(kind: string, isCurrent: () => boolean, put: (people: AskPerson[] | null, error: string | null) => void): Promise<void> {
  const shopId = get().shopId;
  if (!shopId) return;
  try {
    const people = await AsksApi.people(shopId, kind);
    if (isCurrent()) put(people, null);
  } catch {
    if (isCurrent()) put(null, ASKS_COPY.teamFailed);
  }
}

export const AskSheetActions = {
  open(product: SheetProduct, optionId: string | null = null): void {
    set({
      sheet: {
        clientId: newId(), product, optionId, kind: null, name: product.name, price: product.price, stock: product.stock,
        packQty: "", packPrice: "", buyQty: "", note: "", people: [], peopleLoading: false, to: null, peopleError: null, isSending: false, error: null, sentTo: null,
      },
    });
  },
  close: () => set({ sheet: null }),
  edit(p: Partial<Pick<AskSheet, "packQty" | "packPrice" | "buyQty" | "note" | "to">>): void {
    const sheet = get().sheet;
    if (sheet) set({ sheet: { ...sheet, ...p } });
  },
  async chooseKind(kind: string): Promise<void> {
    const sheet = get().sheet;
    if (!sheet) return;
    set({ sheet: { ...sheet, kind, people: [], peopleLoading: true, to: null, peopleError: null } });
    const current = () => get().sheet?.clientId === sheet.clientId && get().sheet?.kind === kind;
    await loadPeople(kind, current, (people, error) => {
      const s = get().sheet!;
      set({ sheet: { ...s, people: people ?? [], peopleLoading: false, to: people?.[0]?.id ?? null, peopleError: error } });
    });
  },
  async send(): Promise<boolean> {
    const { shopId, sheet } = get();
    if (!shopId || !sheet || sheet.isSending) return false;
    const body = AskSheetRules.request({ ...sheet, itemId: sheet.product.id });
    if (!body) return false;
    set({ sheet: { ...sheet, isSending: true, error: null } });
    try {
      const a = await AsksApi.create(shopId, body);
      AsksActions.apply(a);
      const s = get().sheet;
      if (s?.clientId === sheet.clientId) set({ sheet: { ...s, isSending: false, sentTo: ASKS_COPY.sentTo(AskFormat.first(a.to.name)) } });
      return true;
    } catch (e) {
      const s = get().sheet;
      if (s?.clientId === sheet.clientId) set({ sheet: { ...s, isSending: false, error: failure(e, ASKS_COPY.sendFailed) } });
      return false;
    }
  },
};

// ---- a request to delete or change a recorded sale

export const SaleAskActions = {
  async prepare(o: { kind: "sale_delete" | "sale_change"; saleId: string; request: Record<string, unknown>; total: number; newTotal: number }): Promise<void> {
    const clientId = newId();
    const { total, ...rest } = o;
    set({ saleAsk: { ...rest, back: Math.max(0, total - o.newTotal), clientId, people: [], to: null, isSending: false, error: null } });
    const current = () => get().saleAsk?.clientId === clientId;
    await loadPeople(o.kind, current, (people, error) => {
      const s = get().saleAsk!;
      set({ saleAsk: { ...s, people: people ?? [], to: people?.[0]?.id ?? null, error } });
    });
  },
  choose(to: string): void {
    const s = get().saleAsk;
    if (s) set({ saleAsk: { ...s, to } });
  },
  cancel: () => set({ saleAsk: null }),
  /**
   * Sends a sale's request composed in the sale's own dialog. The dialog keeps `clientId` for as long
   * as it is open, so pressing Send again after a lost answer is the same request, not a second one.
   */
  async sendComposed(shopId: string, o: { clientId: string; kind: "sale_delete" | "sale_change"; to: string; saleId: string; note: string; request: Record<string, unknown>; newTotal: number }): Promise<Ask> {
    const a = await AsksApi.create(shopId, {
      id: o.clientId, kind: o.kind, to: o.to, saleId: o.saleId, note: o.note.trim() || null, payload: { request: o.request, newTotal: o.newTotal },
    });
    if (get().shopId === shopId) AsksActions.apply(a);
    return a;
  },
  async send(note = ""): Promise<Ask | null> {
    const { shopId, saleAsk: s } = get();
    if (!shopId || !s || !s.to || s.isSending) return null;
    set({ saleAsk: { ...s, isSending: true, error: null } });
    try {
      const a = await AsksApi.create(shopId, {
        id: s.clientId, kind: s.kind, to: s.to, saleId: s.saleId, note: note.trim() || null, payload: { request: s.request, newTotal: s.newTotal },
      });
      AsksActions.apply(a);
      if (get().saleAsk?.clientId === s.clientId) set({ saleAsk: null });
      return a;
    } catch (e) {
      if (get().saleAsk?.clientId === s.clientId) set({ saleAsk: { ...get().saleAsk!, isSending: false, error: failure(e, ASKS_COPY.sendFailed) } });
      return null;
    }
  },
};

/** The open requests waiting on a person in a shop, for the end-of-shift handover. */
export function openAsksFor(shopId: string, personId: string): number {
  const s = get();
  return s.shopId === shopId && s.personId === personId ? s.waitingOnMe : 0;
}

// ---- stock received and please buy

function editReceived(p: Partial<ReceivedDraft>): void {
  const r = get().received;
  if (r) set({ received: { ...r, ...p } });
}

let searchTimer: ReturnType<typeof setTimeout> | null = null;
function stopSearchTimer(): void {
  if (searchTimer !== null) clearTimeout(searchTimer);
  searchTimer = null;
}

const receivedIs = (clientId: string) => get().received?.clientId === clientId;

/** The list's own product search, answered only while the draft and its query are the same. */
async function searchProducts(clientId: string, query: string): Promise<void> {
  const shopId = get().shopId;
  if (!shopId || !receivedIs(clientId)) return;
  editReceived({ query, searching: true, searchError: null });
  const current = () => receivedIs(clientId) && get().received!.query === query && get().shopId === shopId;
  try {
    const results = await ReceivedProductsRepo.search(shopId, query);
    if (current()) editReceived({ results, searching: false });
  } catch (e) {
    if (current()) editReceived({ searching: false, searchError: readFailure(e, "Couldn't read products on this device") });
  }
}

/** A chosen product or variant joins the list, and the search starts afresh. */
function addPicked(p: { itemId: string; optionId: string | null; name: string }): void {
  const r = get().received;
  if (!r) return;
  stopSearchTimer();
  editReceived({ lines: ReceivedAskRules.add(r.lines, p), picker: null, search: "" });
  if (r.query !== "") void searchProducts(r.clientId, "");
}

export const ReceivedAskActions = {
  async open(mode: "received" | "buy"): Promise<void> {
    const clientId = newId();
    stopSearchTimer();
    set({
      received: {
        clientId, mode, lines: [], supplier: null, suppliers: [], note: "", people: [], peopleLoading: true, to: null, peopleError: null, isSending: false, error: null,
        search: "", query: "", results: [], searching: false, searchError: null, picker: null,
      },
    });
    const shopId = get().shopId;
    const suppliers = async () => {
      if (!shopId) return;
      try {
        const list = await ReceivedProductsRepo.suppliers(shopId);
        if (receivedIs(clientId)) editReceived({ suppliers: list });
      } catch (e) {
        log.warn("[Asks] could not read the suppliers", e instanceof Error ? e.message : "");
      }
    };
    await Promise.all([
      loadPeople(ReceivedAskRules.kind(mode), () => receivedIs(clientId), (people, error) =>
        editReceived({ people: people ?? [], peopleLoading: false, to: people?.[0]?.id ?? null, peopleError: error })),
      suppliers(),
      searchProducts(clientId, ""),
    ]);
  },

  /** Typing in the search: the results follow once it pauses. */
  type(search: string): void {
    const r = get().received;
    if (!r) return;
    editReceived({ search });
    stopSearchTimer();
    searchTimer = setTimeout(() => {
      searchTimer = null;
      void searchProducts(r.clientId, search.trim());
    }, RECEIVED_SEARCH_QUIET_MS);
  },

  /** Enter in the search: a code that names a product or variant adds it; anything else searches at once. */
  async enter(): Promise<void> {
    const { shopId, received: r } = get();
    if (!shopId || !r) return;
    const code = r.search.trim();
    stopSearchTimer();
    if (code === "") return searchProducts(r.clientId, "");
    let hit: ReceivedProduct | null = null;
    try {
      hit = await ReceivedProductsRepo.scan(shopId, code);
    } catch (e) {
      log.warn("[Asks] could not look the code up", e instanceof Error ? e.message : "");
    }
    if (!receivedIs(r.clientId) || get().received!.search !== r.search) return;
    if (hit) return ReceivedAskActions.pick(hit);
    return searchProducts(r.clientId, code);
  },

  /** A product from the results: added, or, with variants, "Which " + name + "?" first. */
  async pick(p: ReceivedProduct): Promise<void> {
    const { shopId, received: r } = get();
    if (!shopId || !r) return;
    if (!p.hasVariants) return addPicked(p);
    editReceived({ picker: { itemId: p.itemId, name: p.name, variants: [], loading: true, error: null } });
    const current = () => receivedIs(r.clientId) && get().received!.picker?.itemId === p.itemId;
    try {
      const variants = await ReceivedProductsRepo.variants(shopId, p.itemId);
      if (current()) editReceived({ picker: { ...get().received!.picker!, variants, loading: false } });
    } catch {
      if (current()) editReceived({ picker: { ...get().received!.picker!, loading: false, error: ASKS_COPY.variantsFailed } });
    }
  },

  chooseVariant(v: ReceivedProduct): void {
    addPicked(v);
  },

  backToSearch: () => editReceived({ picker: null }),

  close(): void {
    stopSearchTimer();
    set({ received: null });
  },
  /** A product, or one variant of it as product name + " · " + variant name. */
  add(p: { itemId: string; optionId: string | null; name: string }): void {
    const r = get().received;
    if (r) editReceived({ lines: ReceivedAskRules.add(r.lines, p) });
  },
  edit(key: string, p: Partial<Pick<ReceivedLine, "qty" | "expiry">>): void {
    const r = get().received;
    if (r) editReceived({ lines: r.lines.map((l) => (ReceivedAskRules.key(l.itemId, l.optionId) === key ? { ...l, ...p } : l)) });
  },
  remove(key: string): void {
    const r = get().received;
    if (r) editReceived({ lines: r.lines.filter((l) => ReceivedAskRules.key(l.itemId, l.optionId) !== key) });
  },
  set: (p: Partial<Pick<ReceivedDraft, "supplier" | "note" | "to">>) => editReceived(p),
  async send(): Promise<Ask | null> {
    const { shopId, received: r } = get();
    if (!shopId || !r || r.isSending) return null;
    const body = ReceivedAskRules.request({ mode: r.mode, clientId: r.clientId, to: r.to, lines: r.lines, supplierId: r.supplier?.id ?? null, note: r.note });
    if (!body) return null;
    editReceived({ isSending: true, error: null });
    try {
      const a = await AsksApi.create(shopId, body);
      AsksActions.apply(a);
      if (get().received?.clientId === r.clientId) set({ received: null });
      return a;
    } catch (e) {
      if (get().received?.clientId === r.clientId) editReceived({ isSending: false, error: failure(e, ASKS_COPY.sendFailed) });
      return null;
    }
  },
};
