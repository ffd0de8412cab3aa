// The till's key pair in the web view's indexed database "brenvik-till" (version 1), object store
// "keys", entry "till". The pair is stored as the CryptoKeyPair object itself: its private key is not
// extractable, so the page can never read it as bytes. WebKitGTK does not wrap stored keys, though: the
// private key lies in the database file as it is, and what protects it on disk is the web view's
// folder inside the data folder, which only its owner can read. Page thread only.
import type { TillKeyVault } from "./tillKey";

export const TILL_KEY_DB = "brenvik-till";
export const TILL_KEY_STORE = "keys";
export const TILL_KEY_ENTRY = "till";

function done<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function openDb(factory: IDBFactory): Promise<IDBDatabase> {
  const req = factory.open(TILL_KEY_DB, 1);
  req.onupgradeneeded = () => {
    if (!req.result.objectStoreNames.contains(TILL_KEY_STORE)) req.result.createObjectStore(TILL_KEY_STORE);
  };
  return done(req);
}

async function withStore<T>(factory: IDBFactory, mode: IDBTransactionMode, run: (s: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await openDb(factory);
  try {
    const tx = db.transaction(TILL_KEY_STORE, mode);
    const result = await done(run(tx.objectStore(TILL_KEY_STORE)));
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
    return result;
  } finally {
    db.close();
  }
}

export function indexedDbTillKeyVault(factory: IDBFactory = indexedDB): TillKeyVault {
  return {
    async get() {
      const v = (await withStore(factory, "readonly", (s) => s.get(TILL_KEY_ENTRY))) as CryptoKeyPair | undefined;
      return v && v.privateKey && v.publicKey ? v : null;
    },
    async put(pair) {
      await withStore(factory, "readwrite", (s) => s.put(pair, TILL_KEY_ENTRY));
    },
    async delete() {
      await withStore(factory, "readwrite", (s) => s.delete(TILL_KEY_ENTRY));
    },
  };
}
