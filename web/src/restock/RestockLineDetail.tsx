// One plan line opened: why it is suggested, how the shop buys it, its stock and how sure the plan is.
import type { RestockLine } from "./restockTypes";
import { RestockWords } from "./restockWords";

function Row({ label, value }: { label: string; value: string | null | undefined }) {
  if (value == null || value === "") return null;
  return (
    <>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </>
  );
}

export function RestockLineDetail({ line, money }: { line: RestockLine; money: (n: number) => string }) {
  return (
    <div className="restock-detail">
      {line.reason ? (
        <section>
          <h3>Why</h3>
          <p>{line.reason}</p>
        </section>
      ) : null}
      <section>
        <h3>How you buy it</h3>
        <dl>
          <Row label="How often" value={RestockWords.habit(line)} />
          <Row label="Usually" value={line.usual} />
          <Row label="Spoils in" value={RestockWords.spoilsIn(line)} />
          <Row label="Supplier" value={RestockWords.supplier(line)} />
          <Row label="Unit cost" value={money(Number(line.unit_cost) || 0)} />
        </dl>
      </section>
      <section>
        <h3>Stock</h3>
        <dl>
          <Row label="In stock" value={String(line.on_hand)} />
          <Row label="Sells" value={RestockWords.sells(line)} />
          <Row label="Could sell" value={RestockWords.couldSell(line)} />
          <Row label="Runs out" value={RestockWords.runsOut(line)} />
        </dl>
      </section>
      <section>
        <h3>How sure</h3>
        <p>
          <strong>{RestockWords.confidence(line)}</strong>
          {line.confidence_note ? ` · ${line.confidence_note}` : ""}
        </p>
      </section>
    </div>
  );
}
