// The overview's "Top salesperson today": the best seller by first name, then the next two.
import { TOP_SELLER_COPY, TopSellerRules, type TopSeller } from "./topSellerRules";

export function TopSellerCard({ people, money }: { people: readonly TopSeller[]; money: (n: number) => string }) {
  if (!TopSellerRules.isVisible(people)) return null;
  const best = people[0]!;
  return (
    <section className="home-panel" aria-label={TOP_SELLER_COPY.title}>
      <h2>{TOP_SELLER_COPY.title}</h2>
      <p>
        <strong>{TopSellerRules.firstName(best.name)}</strong> <span className="home-muted">{TopSellerRules.line(best, money)}</span>
      </p>
      <ul className="home-list">
        {TopSellerRules.runnersUp(people).map((p, i) => (
          <li key={i}>
            <span>{p.name}</span>
            <span className="home-muted">{TopSellerRules.line(p, money)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
