import assert from "node:assert/strict";
import { test } from "node:test";
import { formatLsn, lsnKey, parseLsn } from "../src/lsn.js";

test("LSN texts parse as the till parses them", () => {
  const cases: Array<[string, bigint | null]> = [
    ["0/0", 0n],
    ["16/B2D3E90", 0x16_0b2d3e90n],
    ["ffffffff/FFFFFFFF", 0xffffffff_ffffffffn],
    [" 1/2\u00a0", 0x1_00000002n],
    ["+1/+2", 0x1_00000002n],
    ["00000000000000000000001/2", 0x1_00000002n],
    ["1 /2", null],
    ["-1/2", null],
    ["1/-2", null],
    ["+/1", null],
    ["1/", null],
    ["/1", null],
    ["12", null],
    ["", null],
    ["1/2/3", null],
    ["100000000/0", null],
  ];
  for (const [text, want] of cases) assert.equal(parseLsn(text), want, JSON.stringify(text));
});

test("formatted LSNs read back, and their keys sort as their values", () => {
  const values = [0n, 9n, 0x10n, 0xffffffffn, 0x1_00000000n, 0x16_0b2d3e90n];
  for (const v of values) assert.equal(parseLsn(formatLsn(v)), v);
  assert.equal(formatLsn(0x16_0b2d3e90n), "16/B2D3E90");
  const keys = values.map(lsnKey);
  assert.deepEqual([...keys].sort(), keys);
});
