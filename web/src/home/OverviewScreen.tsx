// The back office's home: today's cards against yesterday, the latest payments, the shop's health,
// today's top products with one item's day, the staff and today's top sellers. Each part shows only
// with the read rights it needs.

import { useEffect, useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { sectionTitle } from "../app/navigation";
import { DashboardActions } from "../app/navigationStore";
import { useSectionOpener, useShopMasks } from "../app/useSectionAccess";
import { localEventBus } from "../db/buses";
import { SQLite } from "../db/registry";
import { useShopStore } from "../identity/shopStore";
import { isDesktop } from "../native/bridge";
import { LocalDays } from "../periods/localDays";
import { Helpers } from "../selling/money";
import { StaffSummaryLocalRepo } from "../staff/rightsLocal";
import { EXPIRING_STOCK_ADDRESS, EXPIRING_STOCK_SECTION } from "../stockRemovals/expiryRules";
import { Button } from "../ui/Button";
import { Announcements } from "../shopSetup/Announcements";
import { SetupChecklist } from "../shopSetup/SetupChecklist";
import { memberLocations, type MemberLocations } from "./homeLocalRepo";
import { ItemDayDialog } from "./ItemDayDialog";
import { OverviewPulls } from "./overviewPulls";
import {
  OverviewCards,
  OverviewHelpers,
  OVERVIEW_TEXTS,
  PAYMENTS_SHOWN,
  type DashboardOverview,
  type TopItem,
  type Tone,
} from "./overviewRules";
import { TopSellerCard } from "./TopSellerCard";
import type { TopSeller } from "./topSellerRules";
import { TopSellerActions, useTopSellerStore } from "./topSellerStore";
import { useOverview } from "./useOverview";
import { owingLine, OWING_TEXTS, type OwingCounts } from "../customers/owingCounts";
import { useOwingCounts } from "../customers/useOwingCounts";
import "./home.css";
import { counted } from "../ui/counted";

const READ = 1;

function Card({ label, value, note, tone, onOpen }: { label: string; value: string; note: string; tone?: Tone; onOpen?: () => void }) {
  const body = (
    <>
      <span className="home-card-label">{label}</span>
      <strong className="home-card-value">{value}</strong>
      <span className={`home-card-note home-tone-${tone ?? "ok"}`}>{note}</span>
    </>
  );
  return onOpen ? (
    <button type="button" className="home-card home-card-link" aria-label={label} onClick={onOpen}>
      {body}
    </button>
  ) : (
    <section className="home-card" aria-label={label}>
      {body}
    </section>
  );
}

function HealthRow({ label, tone, text }: { label: string; tone: Tone; text: string }) {
  return (
    <li className="home-health-row">
      <span className={`home-dot home-tone-${tone}`} aria-hidden="true" />
      <span>{label}</span>
      <strong className={`home-tone-${tone}`}>{text}</strong>
    </li>
  );
}

const NO_SELLERS: TopSeller[] = [];

const STAFF_TABLES = ["shop_members", "daily_staff_sales", "member_locations", "shop_locations", "users"];

/** The staff summary (kept in step with the member and staff-sales tables) and today's top sellers, read again with each new overview. */
function useStaffAndSellers(shopId: string | null, showSellers: boolean, overview: DashboardOverview | null) {
  const [staff, setStaff] = useState<{ members: number; active: number; soldToday: number; people: MemberLocations[] } | null>(null);
  const sellers = useTopSellerStore((s) => (s.shopId === shopId ? s.people : NO_SELLERS));
  useEffect(() => {
    setStaff(null);
    if (!shopId || !isDesktop()) return;
    let live = true;
    const read = async () => {
      const [summary, people] = await Promise.all([
        StaffSummaryLocalRepo.get(shopId, LocalDays.today()),
        SQLite.getDb().then((db) => memberLocations(db, shopId)).catch(() => []),
      ]);
      if (live) setStaff({ ...summary, people });
    };
    void read();
    read();
    const offs = STAFF_TABLES.map((t) => localEventBus.on(t, () => void read()));
    return () => {
      live = false;
      offs.forEach((off) => off());
    };
  }, [shopId]);
  useEffect(() => {
    // Top sellers are the server's, read again with each new overview.
    if (shopId && showSellers && overview) void TopSellerActions.load(shopId);
  }, [shopId, showSellers, overview]);
  return { staff, sellers };
}

export function OverviewScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const masks = useShopMasks();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  // Every way out of the overview (the reports, a card, an announcement) shows only where its section
  // opens for this person. The reports are outside the side menu: the overview is where they are looked for.
  const mayOpen = useSectionOpener();
  const mayReadReports = mayOpen("reports");
  const { data, error, loading, refresh } = useOverview(shopId);
  const [item, setItem] = useState<TopItem | null>(null);
  const can = (resource: string) => ((masks?.[resource] ?? 0) & READ) === READ;
  const { staff, sellers } = useStaffAndSellers(shopId, can("sales"), data);
  const owing = useOwingCounts(shopId, can("sales") || can("purchases"));
  const money = (n: number | null | undefined) => Helpers.currencyFormat(n ?? 0, currency);

  return (
    <main className="screen home" data-page={OVERVIEW_TEXTS.title}>
      <div className="home-head">
        <h1>{OVERVIEW_TEXTS.title}</h1>
        <div className="home-head-actions">
          {mayReadReports ? (
            <Button
              variant="secondary"
              onClick={() => DashboardActions.navigateTo({ replace: (url) => void navigate(url, { replace: true }), params, section: "reports" })}
            >
              {sectionTitle("reports")}
            </Button>
          ) : null}
          <Button variant="secondary" busy={loading && data !== null} onClick={refresh}>
            {OVERVIEW_TEXTS.refresh}
          </Button>
        </div>
      </div>
      <SetupChecklist />
      {error ? (
        <p role="alert" className="home-error">
          {error}
        </p>
      ) : null}
      {!data ? (
        loading ? (
          <div className="screen center" role="status" aria-label="Loading">
            <span className="ui-spinner" aria-hidden="true" />
          </div>
        ) : null
      ) : (
        <OverviewBody data={data} can={can} owing={owing} money={money} onOpenItem={setItem} onOpenExpiring={mayOpen(EXPIRING_STOCK_SECTION) ? () => void navigate(EXPIRING_STOCK_ADDRESS) : undefined} />
      )}
      {staff ? (
        <section className="home-panel" aria-label="Staff">
          <h2>Staff</h2>
          <p>
            {counted(staff.members, "member", "members")} · {staff.active} active · {staff.soldToday} sold today
          </p>
          {staff.people.length > 0 ? (
            <ul className="home-list home-staff">
              {staff.people.map((p) => (
                <li key={p.userId}>
                  <span>{p.name}</span>
                  <span className="home-muted">{p.locations.join(", ")}</span>
                </li>
              ))}
            </ul>
          ) : null}
        </section>
      ) : null}
      <TopSellerCard people={sellers} money={money} />
      <Announcements mayOpen={mayOpen} onOpen={(section) => void navigate(`/dashboard?tab=${section}`)} />
      {item && shopId ? <ItemDayDialog shopId={shopId} item={item} money={money} onClose={() => setItem(null)} /> : null}
    </main>
  );
}

function OverviewBody({
  data,
  can,
  owing,
  money,
  onOpenItem,
  onOpenExpiring,
}: {
  data: DashboardOverview;
  can: (resource: string) => boolean;
  owing: OwingCounts | null;
  money: (n: number | null | undefined) => string;
  onOpenItem: (item: TopItem) => void;
  /** None when the person may not open the expiring list's section. */
  onOpenExpiring?: () => void;
}) {
  const sales = can("sales");
  const alerts = can("inventory") && can("alerts");
  const { today, yesterday } = data.kpis;
  const clock = LocalDays.clock();
  const change = (t: number | null, y: number | null) => OverviewHelpers.changeText(t ?? 0, y ?? 0, clock);
  const trend = (t: number | null, y: number | null): Tone => (Math.round(OverviewHelpers.pctDelta(t ?? 0, y ?? 0)) < 0 ? "red" : "ok");
  const flagged = data.expiring_soon_count + data.expired_count;
  const stock = OverviewCards.stockHealth(data.low_stock_count);
  const expiry = OverviewCards.expiryHealth(data.expiring_soon_count, data.expired_count);
  const purchases = OverviewCards.purchasesHealth(data.pending_purchase_count, data.overdue_purchase_count);
  const overdue = owing ? owingLine(owing, { sales: can("sales"), purchases: can("purchases") }) : null;
  return (
    <>
      <section className="home-cards">
        {sales ? (
          <Card label="Revenue" value={money(today.revenue)} note={OverviewCards.revenueNote(data.kpis, data.access, clock)}
            tone={trend(today.revenue, yesterday.revenue)}
          />
        ) : null}
        {alerts ? (
          <Card label="Low Stock" value={String(data.low_stock_count)} note={OverviewCards.lowStock(data.low_stock_count)} tone={stock.tone} />
        ) : null}
        {alerts ? (
          <Card
            label="Expiring"
            value={String(flagged)}
            note={OverviewCards.expiring(data.expiring_soon_count, data.expired_count)}
            tone={expiry.tone}
            onOpen={flagged > 0 ? onOpenExpiring : undefined}
          />
        ) : null}
        {sales ? (
          <Card
            label="Avg Order"
            value={money(today.avg_order_value)}
            note={change(today.avg_order_value, yesterday.avg_order_value)}
            tone={trend(today.avg_order_value, yesterday.avg_order_value)}
          />
        ) : null}
      </section>
      {sales ? (
        <p className="home-orders">
          {today.orders ?? 0} {today.orders === 1 ? "order" : "orders"} today
          {today.net_cash !== null ? ` · Net cash ${money(today.net_cash)}` : ""}
        </p>
      ) : null}
      <div className="home-columns">
        {sales && can("finances") ? (
          <section className="home-panel" aria-label="Today">
            <h2>Today</h2>
            {data.transactions.length === 0 ? (
              <p className="home-muted">{OVERVIEW_TEXTS.noSales}</p>
            ) : (
              <ul className="home-list">
                {data.transactions.slice(0, PAYMENTS_SHOWN).map((t) => (
                  <li key={t.id}>
                    <span>
                      <strong>{money(t.amount)}</strong>
                      <span className="home-muted"> {OverviewCards.paymentLine(t)}</span>
                    </span>
                    <span className="home-muted">{LocalDays.clock(Date.parse(t.created_at))}</span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        ) : null}
        <section className="home-panel" aria-label="Health">
          <h2>Health</h2>
          <ul className="home-list">
            {alerts ? <HealthRow label="Stock" tone={stock.tone} text={stock.text} /> : null}
            {alerts ? <HealthRow label="Expiry" tone={expiry.tone} text={expiry.text} /> : null}
            {can("purchases") ? <HealthRow label="Purchases" tone={purchases.tone} text={purchases.text} /> : null}
            {overdue ? <HealthRow label={OWING_TEXTS.label} tone={overdue.tone} text={overdue.text} /> : null}
          </ul>
          {alerts && data.stock_alerts.length > 0 ? (
            <ul className="home-list home-alerts">
              {data.stock_alerts.map((a) => (
                <li key={`${a.item_id}/${a.option_id ?? ""}`}>
                  <span>{a.variant_name ? `${a.name} · ${a.variant_name}` : a.name}</span>
                  <span className={a.kind === "out" ? "home-tone-red" : "home-tone-amber"}>{a.kind === "out" ? "Out" : `${a.quantity} left`}</span>
                </li>
              ))}
            </ul>
          ) : null}
        </section>
        {sales ? (
          <section className="home-panel" aria-label="Top products">
            <h2>Top products</h2>
            {data.top_items.length === 0 ? (
              <p className="home-muted">{OVERVIEW_TEXTS.noSales}</p>
            ) : (
              <ul className="home-list">
                {data.top_items.map((t) => (
                  <li key={`${t.item_id}/${t.option_id ?? ""}`}>
                    <button type="button" className="home-link" onClick={() => onOpenItem(t)}>
                      {t.variant_name ? `${t.name} · ${t.variant_name}` : t.name}
                    </button>
                    <span className="home-muted">
                      {t.quantity} · {money(t.revenue)}
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        ) : null}
      </div>
    </>
  );
}
