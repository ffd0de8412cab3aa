import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createIngestBuffer, INGEST_BATCH_MAX, INGEST_BATCH_MS } from "../../src/sync/ingestBuffer";

let sent: Array<[string, unknown[]]>;
const send = vi.fn(async (shopId: string, events: unknown[]) => void sent.push([shopId, events]));

beforeEach(() => {
  vi.useFakeTimers();
  sent = [];
  send.mockClear();
});
afterEach(() => vi.useRealTimers());

describe("ingest buffer", () => {
  it("sends one batch per shop 40 ms after the first event, in arrival order", async () => {
    const buf = createIngestBuffer(send);
    buf.push("a", 1);
    await vi.advanceTimersByTimeAsync(30);
    buf.push("b", 2);
    buf.push("a", 3);
    await vi.advanceTimersByTimeAsync(INGEST_BATCH_MS - 31);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toEqual([["a", [1, 3]], ["b", [2]]]);
    buf.push("a", 4);
    await vi.advanceTimersByTimeAsync(INGEST_BATCH_MS);
    expect(sent.at(-1)).toEqual(["a", [4]]);
  });

  it("the 200th event of a shop sends at once, and the timer then has nothing left to send", async () => {
    const buf = createIngestBuffer(send);
    for (let i = 0; i < INGEST_BATCH_MAX - 1; i++) buf.push("a", i);
    expect(send).not.toHaveBeenCalled();
    buf.push("a", "last");
    expect(sent).toHaveLength(1);
    expect(sent[0]![1]).toHaveLength(INGEST_BATCH_MAX);
    await vi.advanceTimersByTimeAsync(INGEST_BATCH_MS * 2);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it("clear drops what is buffered; a failed send does not stop later batches", async () => {
    const buf = createIngestBuffer(send);
    buf.push("a", 1);
    buf.clear();
    await vi.advanceTimersByTimeAsync(INGEST_BATCH_MS);
    expect(send).not.toHaveBeenCalled();
    send.mockRejectedValueOnce(new Error("sync not configured"));
    buf.push("a", 2);
    await vi.advanceTimersByTimeAsync(INGEST_BATCH_MS);
    buf.push("a", 3);
    await vi.advanceTimersByTimeAsync(INGEST_BATCH_MS);
    expect(sent).toEqual([["a", [3]]]);
  });
});
