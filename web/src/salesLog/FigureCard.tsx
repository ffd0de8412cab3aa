// One summary figure over a list: its label, its value and its change in per cent (none: no change shown).

export function FigureCard({ label, value, delta }: { label: string; value: string; delta: number | null }) {
  return (
    <div className="saleslog-figure">
      <span className="saleslog-figure-label">{label}</span>
      <strong>{value}</strong>
      {delta === null ? null : (
        <span className={delta >= 0 ? "saleslog-up" : "saleslog-down"}>
          {delta >= 0 ? "+" : ""}
          {Math.round(delta)}%
        </span>
      )}
    </div>
  );
}
