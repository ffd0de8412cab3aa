// The reports screen: a period (preset or chosen days) and a channel, then the money, products and
// people tabs. Only a role that may read reports sees it. Refresh drops the shop's kept reports.

import { useCallback, useEffect, useMemo, useState } from "react";
import { ExportButton } from "../exports/ExportSheet";
import { PlainError } from "../api/errors";
import { isWebRuntime } from "../db/repo/conventions";
import { PERMISSIONS } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { LagosDays } from "../periods/lagosDays";
import { Helpers } from "../selling/money";
import { useSeesCosts } from "../staff/costRights";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { AnalyticsRepo, REPORT_LOAD_FAILED } from "./analyticsRepo";
import { AnalyticsInsights, type Insight } from "./insights";
import { MoneyTab } from "./MoneyTab";
import { PeopleTab } from "./PeopleTab";
import {
  ANALYTICS_CHANNEL_NOTE, ANALYTICS_CHANNEL_OPTIONS, ANALYTICS_PRESET_OPTIONS, comparisonLabel, makePeriod, periodLabel, presetRange,
  type PresetId, type ReportChannel,
} from "./periods";
import { ProductsTab } from "./ProductsTab";
import { REPORT_PDF_TEXT, ShopReportPdf, realReportPdfPorts } from "./reportPdf";
import type { ShopReport } from "./reportTypes";
import { unsoldStock } from "./productsReportUnsold";
import type { UnsoldStock } from "./productsReport";
import "../salesLog/salesLog.css";
import "./reports.css";

type Tab = "money" | "products" | "people";
const TABS: Array<[Tab, string]> = [["money", "Money"], ["products", "Products"], ["people", "People"]];

/** The shop's reports, under the title of the section that opened them ("Analytics" from the side menu). */
export function ReportsScreen({ onOpen, title = "Reports" }: { onOpen?: (section: string) => void; title?: string }) {
  const shopId = useShopStore((s) => s.shopId);
  const mask = useResourceMask("reports");
  let body;
  if (!shopId || mask === null) body = <h1>{title}</h1>;
  else if ((mask & PERMISSIONS.READ) === 0) {
    body = (
      <div className="reports-empty">
        <h1>No access to reports</h1>
        <p>Ask the shop owner to give your role report access.</p>
      </div>
    );
  } else body = <ReportsView shopId={shopId} onOpen={onOpen} title={title} />;
  return (
    <main className="screen reports-screen" data-page={title}>
      {body}
    </main>
  );
}

function ReportsView({ shopId, onOpen, title }: { shopId: string; onOpen?: (section: string) => void; title: string }) {
  const currency = useShopStore((s) => s.currency);
  // Profit, costs and margins by the rule every screen keeps: only for who may read the finances.
  const costs = useSeesCosts();
  const money = useCallback((n: number) => Helpers.currencyFormat(n, currency), [currency]);
  const today = LagosDays.today();
  const [preset, setPreset] = useState<PresetId | null>("month");
  const [range, setRange] = useState(() => presetRange("month", today));
  const [channel, setChannel] = useState<ReportChannel>("all");
  const [tab, setTab] = useState<Tab>("money");
  const [ask, setAsk] = useState(0);
  const [state, setState] = useState<{ report: ShopReport | null; unsold: UnsoldStock | null; error: string | null; busy: boolean }>({
    report: null, unsold: null, error: null, busy: true,
  });
  const period = useMemo(() => makePeriod(range.start, range.end, channel), [range.start, range.end, channel, ask]);
  const comparison = `vs ${comparisonLabel(period)}`;

  useEffect(() => {
    let live = true;
    setState((s) => ({ ...s, busy: true, error: null }));
    Promise.all([AnalyticsRepo.report(shopId, period), isWebRuntime() ? Promise.resolve(null) : unsoldStock(shopId).catch(() => null)])
      .then(([report, unsold]) => live && setState({ report, unsold, error: null, busy: false }))
      .catch((e) => live && setState({ report: null, unsold: null, error: e instanceof Error ? PlainError.own(e, REPORT_LOAD_FAILED) : PlainError.say(e, REPORT_LOAD_FAILED), busy: false }));
    return () => {
      live = false;
    };
  }, [shopId, period]);

  const insights: Insight[] = state.report
    ? AnalyticsInsights.build({ report: state.report, unsold: state.unsold, comparisonLabel: comparisonLabel(period), money, costs })
    : [];
  const choosePreset = (id: PresetId) => {
    setPreset(id);
    setRange(presetRange(id, LagosDays.today()));
  };
  const chooseDay = (which: "start" | "end", day: string) => {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return;
    setPreset(null);
    setRange((r) => ({ ...r, [which]: day }));
  };
  const [saving, setSaving] = useState(false);
  const savePdf = () => {
    if (!state.report || saving) return;
    setSaving(true);
    const shown = { periodLabel: periodLabel(period.start, period.end, today), comparison, report: state.report, insights, money, costs };
    void ShopReportPdf.open(shown, realReportPdfPorts(showToast)).finally(() => setSaving(false));
  };
  const refresh = () => {
    AnalyticsRepo.drop(shopId);
    setAsk((n) => n + 1);
  };
  const onLink = (link: NonNullable<Insight["link"]>) => {
    if (link.tab) setTab(link.tab);
    else if (link.section) onOpen?.(link.section);
  };

  return (
    <>
      <div className="reports-head">
        <h1>{title}</h1>
        <Button variant="secondary" onClick={savePdf} busy={saving} disabled={!state.report || state.busy}>
          {REPORT_PDF_TEXT.button}
        </Button>
        <ExportButton
          resource="business_summary"
          filters={{ start_date: period.start, end_date: period.end, ...(period.channel === "all" ? {} : { channel: period.channel }) }}
        />
        <Button variant="secondary" onClick={refresh} busy={state.busy}>
          Refresh
        </Button>
      </div>
      <section className="reports-controls">
        <span className="reports-choice" role="group" aria-label="Period">
          {ANALYTICS_PRESET_OPTIONS.map((p) => (
            <Button key={p.id} variant="secondary" aria-pressed={preset === p.id} onClick={() => choosePreset(p.id)}>
              {p.label}
            </Button>
          ))}
        </span>
        <label>
          From
          <input type="date" value={period.start} max={today} onChange={(e) => chooseDay("start", e.target.value)} />
        </label>
        <label>
          To
          <input type="date" value={period.end} max={today} onChange={(e) => chooseDay("end", e.target.value)} />
        </label>
        <span className="reports-choice" role="group" aria-label="Channel">
          {ANALYTICS_CHANNEL_OPTIONS.map((c) => (
            <Button key={c.id} variant="secondary" aria-pressed={channel === c.id} onClick={() => setChannel(c.id)}>
              {c.label}
            </Button>
          ))}
        </span>
      </section>
      <p className="reports-muted">
        {periodLabel(period.start, period.end, today)} {comparison}
        {channel === "all" ? null : <> · {ANALYTICS_CHANNEL_NOTE}</>}
      </p>
      <div className="reports-tabs" role="tablist">
        {TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      {tab === "money" ? (
        state.error ? (
          <p className="reports-error">{state.error}</p>
        ) : state.report ? (
          <MoneyTab report={state.report} insights={insights} comparison={comparison} money={money} onLink={onLink} costs={costs} />
        ) : (
          <p className="reports-muted">Loading…</p>
        )
      ) : tab === "products" ? (
        <ProductsTab shopId={shopId} period={period} costs={costs} />
      ) : (
        <PeopleTab shopId={shopId} period={period} costs={costs} />
      )}
    </>
  );
}
