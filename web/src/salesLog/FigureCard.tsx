// One summary figure over a list: its label, its value and its change in per cent (none: no change
// shown), with what it is compared with when the list names it.

export function FigureCard({ label, value, delta, compare }: { label: string; value: string; delta: number | null; compare?: string }) {
  return (
    <div className="saleslog-figure">
      <span className="saleslog-figure-label">{label}</span>
      <strong>{value}</strong>
      {delta === null ? null : (
        <span className={delta >= 0 ? "saleslog-up" : "saleslog-down"}>
          {delta >= 0 ? "+" : ""}
          {Math.round(delta)}%
          {compare ? <span className="saleslog-vs"> {compare}</span> : null}
        </span>
      )}
    </div>
  );
}
