// The statements behind a product's stock history. A page costs what its rows cost: the page's ids come
// from an index in the list's order, and the balance after an entry is read from the server's stamp,
// or worked out from the last stamp before it and the deltas since, over the ledger's running order
// in an index. Values are always bound; the texts are fixed.
//
// The running order (unsent last, entry number with blanks first, time, creation, id) is kept in
// `idx_stock_ledger_running` under one leading number, the segment: 2 for an unsent entry, plus 1 when
// it has an entry number. Within a segment SQLite can seek on a row value of plain columns: (entry_no,
// occurred_at, created_at, id) where the entry numbers are set, (occurred_at, created_at, id) where they
// are all blank (a row value with a blank in it compares as unknown).

/** The live entries of the product, the variant and location when chosen, and the reasons when given. */
const KEY = `shop_id = :shop AND item_id = :item AND deleted_at IS NULL
  AND (:option IS NULL OR option_id = :option) AND (:location IS NULL OR location_id = :location)
  AND (:reasons IS NULL OR reason IN (SELECT value FROM json_each(:reasons)))`;

/** Quantity in and out over the last 30 days by creation, and the stock now (`idx_stock_ledger_recent`). */
export const LEDGER_FIGURES = `SELECT
    COALESCE(SUM(CASE WHEN delta > 0 THEN delta END), 0) AS qty_in, COALESCE(SUM(CASE WHEN delta < 0 THEN -delta END), 0) AS qty_out,
    (SELECT COALESCE(SUM(quantity), 0) FROM stock_balance_lc WHERE shop_id = :shop AND item_id = :item
       AND (:option IS NULL OR option_id = :option) AND (:location IS NULL OR location_id = :location)) AS current
  FROM stock_ledger WHERE ${KEY} AND created_at >= :since`;

const LIST_ORDER = "occurred_at DESC, entry_no DESC, created_at DESC, id DESC";

/**
 * One page of the list: unsent entries first, then the last 90 days, each newest first. The two parts
 * are read apart, each in the order of `idx_stock_ledger_history`, the second part skipping what the
 * first could not fill.
 */
export const LEDGER_PAGE = `WITH ids AS MATERIALIZED (
    SELECT id FROM (SELECT id FROM stock_ledger WHERE ${KEY} AND (sync_seq = 0) = 1
      ORDER BY ${LIST_ORDER} LIMIT :limit OFFSET :offset)
    UNION ALL
    SELECT id FROM (SELECT id FROM stock_ledger WHERE ${KEY} AND (sync_seq = 0) = 0 AND occurred_at >= :since
      ORDER BY ${LIST_ORDER} LIMIT :limit
      OFFSET MAX(0, :offset - (SELECT COUNT(*) FROM stock_ledger WHERE ${KEY} AND (sync_seq = 0) = 1))))
  SELECT l.id, l.option_id, l.location_id, l.delta, l.reason, l.balance_after, l.entry_no, l.occurred_at, l.made_at, l.created_at, l.sync_seq,
      u.full_name AS user_name, loc.name AS location_name
    FROM ids JOIN stock_ledger l ON l.id = ids.id
    LEFT JOIN users u ON u.id = l.created_by
    LEFT JOIN shop_locations loc ON loc.id = l.location_id
   ORDER BY (l.sync_seq = 0) DESC, l.${LIST_ORDER.replace(/, /g, ", l.")}
   LIMIT :limit`;

const SEGMENT = "((x.sync_seq = 0) * 2 + (x.entry_no IS NOT NULL))";
const SEGMENTS = [3, 2, 1, 0] as const;
type Segment = (typeof SEGMENTS)[number];

/** One end of a range: its segment, then the entry number, time, creation and id, as SQL expressions. */
interface End {
  seg: string;
  no: string;
  at: string;
  made: string;
  id: string;
}

const end = (p: string): End => ({ seg: `${p}s`, no: `${p}n`, at: `${p}o`, made: `${p}c`, id: `${p}id` });
const anchorEnd: End = { seg: "b.aseg", no: "b.an", at: "b.ao", made: "b.ac", id: "b.aid" };

/**
 * The ways the entries of segment k can lie between two ends, each as a guard on the ends (tested
 * once, before any entry is read) and the condition on the entries: an end in segment k bounds it by
 * a row value (both ends included); an end in an earlier (or later) segment leaves it open.
 */
function spans(k: Segment, group: string, from: End | null, to: End | null): Array<{ guard: string; entries: string }> {
  const odd = k % 2 === 1;
  const cols = odd ? "(x.entry_no, x.occurred_at, x.created_at, x.id)" : "(x.occurred_at, x.created_at, x.id)";
  const at = (e: End) => (odd ? `(${e.no}, ${e.at}, ${e.made}, ${e.id})` : `(${e.at}, ${e.made}, ${e.id})`);
  const lows = from ? [{ guard: `${from.seg} = ${k}`, cond: `${cols} >= ${at(from)}` }, { guard: `${from.seg} < ${k}`, cond: "" }] : [{ guard: "", cond: "" }];
  const highs = to ? [{ guard: `${to.seg} = ${k}`, cond: `${cols} <= ${at(to)}` }, { guard: `${to.seg} > ${k}`, cond: "" }] : [{ guard: "", cond: "" }];
  const key = `x.shop_id = :shop AND x.item_id = :item AND x.option_id IS ${group}.opt AND x.location_id = ${group}.loc AND x.deleted_at IS NULL`;
  // A blank entry number makes a row value unknown: where they are all blank it is left out.
  const seg = `${SEGMENT} = ${k}${odd ? "" : " AND x.entry_no IS NULL"}`;
  const and = (...parts: string[]) => parts.filter(Boolean).join(" AND ");
  return lows.flatMap((l) => highs.map((h) => ({ guard: and(l.guard, h.guard) || "1", entries: and(key, seg, l.cond, h.cond) })));
}

const DESC = (k: Segment) => (k % 2 === 1 ? "x.entry_no DESC, " : "") + "x.occurred_at DESC, x.created_at DESC, x.id DESC";
const RUNNING_ORDER = "seg, entry_no, occurred_at, created_at, id";

/**
 * The balance after each of the page's unstamped entries (`:ids`), per group of variant and location
 * (`:groups`: the variant, the location, and the first (`l…`) and last (`h…`) of those entries in the
 * running order). The balance just before the first one is the last stamp before it plus the deltas
 * since (`base`); from there the entries up to the last one are summed in order, starting again at
 * every stamp among them. Without any stamp before, the sum starts at the first entry.
 */
export const LEDGER_BALANCES = `WITH g AS MATERIALIZED (
    SELECT key AS g, ${["opt", "loc", "ls", "ln", "lo", "lc", "lid", "hs", "hn", "ho", "hc", "hid"].map((f) => `json_extract(value, '$.${f}') AS ${f}`).join(", ")}
      FROM json_each(:groups)),
  a AS MATERIALIZED (
    SELECT g.g, COALESCE(${SEGMENTS.flatMap((k) => spans(k, "g", null, end("g.l")).map((f) => `
      (SELECT x.id FROM stock_ledger x WHERE ${f.guard} AND ${f.entries} AND x.balance_after IS NOT NULL ORDER BY ${DESC(k)} LIMIT 1)`)).join(",")}) AS aid
      FROM g),
  b AS MATERIALIZED (
    SELECT g.*, s.id AS aid, s.balance_after AS ab, IFNULL((s.sync_seq = 0) * 2 + (s.entry_no IS NOT NULL), -1) AS aseg,
        s.entry_no AS an, s.occurred_at AS ao, s.created_at AS ac
      FROM g JOIN a ON a.g = g.g LEFT JOIN stock_ledger s ON s.id = a.aid),
  base AS MATERIALIZED (
    SELECT b.g, IFNULL(b.ab, 0)${SEGMENTS.flatMap((k) => spans(k, "b", anchorEnd, end("b.l")).map((f) => `
      + IFNULL((SELECT SUM(x.delta) FROM stock_ledger x WHERE ${f.guard} AND ${f.entries} AND x.id IS NOT b.aid AND x.id <> b.lid), 0)`)).join("")} AS base
      FROM b),
  r AS (${SEGMENTS.flatMap((k) => spans(k, "g", end("g.l"), end("g.h")).map((f) => `
    SELECT g.g, x.id, x.delta, x.balance_after, ${k} AS seg, x.entry_no, x.occurred_at, x.created_at
      FROM g CROSS JOIN stock_ledger x ON ${f.entries} WHERE ${f.guard}`)).join(`
    UNION ALL`)}),
  w AS (
    SELECT r.*, COUNT(balance_after) OVER (PARTITION BY g ORDER BY ${RUNNING_ORDER} ROWS UNBOUNDED PRECEDING) AS stamps FROM r),
  v AS (
    SELECT w.*,
        FIRST_VALUE(balance_after) OVER (PARTITION BY g, stamps ORDER BY ${RUNNING_ORDER} ROWS UNBOUNDED PRECEDING) AS stamp,
        SUM(CASE WHEN balance_after IS NULL THEN delta ELSE 0 END) OVER (PARTITION BY g, stamps ORDER BY ${RUNNING_ORDER} ROWS UNBOUNDED PRECEDING) AS since
      FROM w)
  SELECT v.id, CASE WHEN v.stamps = 0 THEN base.base + v.since ELSE v.stamp + v.since END AS balance
    FROM v JOIN base ON base.g = v.g
   WHERE v.id IN (SELECT value FROM json_each(:ids))`;
