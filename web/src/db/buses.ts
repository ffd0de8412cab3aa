type Listener = () => void;
type WriteListener = (shopId: string) => void;

const byTable = new Map<string, Set<Listener>>();
const writeListeners = new Set<WriteListener>();

/** Per-table change signal inside the page: lists reload when a table they show changes. */
export const localEventBus = {
  on(table: string, listener: Listener): () => void {
    let set = byTable.get(table);
    if (!set) byTable.set(table, (set = new Set()));
    // A function added twice must still be removable once per registration.
    const entry: Listener = () => listener();
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  },
  emit(table: string): void {
    const set = byTable.get(table);
    if (!set) return;
    for (const l of [...set]) l();
  },
};

/** New outbox rows for a shop: the sync lifecycle answers with a push for the active shop. */
export const localWriteBus = {
  on(listener: WriteListener): () => void {
    const entry: WriteListener = (id) => listener(id);
    writeListeners.add(entry);
    return () => {
      writeListeners.delete(entry);
    };
  },
  signal(shopId: string): void {
    for (const l of [...writeListeners]) l(shopId);
  },
};
