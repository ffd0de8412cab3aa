// The plan's settings, edited as a draft and applied together.
import type { ReactNode } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { RestockFlow, useRestockPlanStore } from "./restockPlanStore";
import { budgetRefusal, HISTORY_DAY_CHOICES, LEAD_DAY_CHOICES, RESTOCK_PLANS, SERVICE_LEVEL_CHOICES } from "./restockSettings";
import type { RestockScope } from "./restockTypes";
import { RestockWords } from "./restockWords";

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="restock-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

function ScopeSelect({ label, any, value, options, onChange }: { label: string; any: string; value: string | null; options: RestockScope[]; onChange: (id: string | null) => void }) {
  return (
    <Field label={label}>
      <select value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
        <option value="">{any}</option>
        {options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.name}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function RestockSettingsDialog({ shopId }: { shopId: string }) {
  const draft = useRestockPlanStore((s) => s.draft);
  const scopes = useRestockPlanStore((s) => s.scopes);
  const edit = RestockFlow.editDraft;
  const budgetSaid = budgetRefusal(draft.budget);
  return (
    <Dialog
      title="Plan settings"
      onDismiss={RestockFlow.closeSettings}
      actions={
        <>
          <Button variant="quiet" onClick={RestockFlow.resetDraft}>
            Reset
          </Button>
          <Button variant="secondary" onClick={RestockFlow.closeSettings}>
            Cancel
          </Button>
          <Button onClick={() => void RestockFlow.applyDraft(shopId)}>Apply</Button>
        </>
      }
    >
      <div className="restock-settings">
        <Field label="Plan for">
          <select value={draft.plan} onChange={(e) => edit({ plan: e.target.value as typeof draft.plan })}>
            {RESTOCK_PLANS.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="A delivery takes">
          <select value={draft.leadDays ?? ""} onChange={(e) => edit({ leadDays: e.target.value === "" ? null : Number(e.target.value) })}>
            <option value="">Let the plan decide</option>
            {LEAD_DAY_CHOICES.map((n) => (
              <option key={n} value={n}>
                {RestockWords.leadText(n)}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Have enough on">
          <select value={draft.serviceLevel} onChange={(e) => edit({ serviceLevel: Number(e.target.value) })}>
            {SERVICE_LEVEL_CHOICES.map((n) => (
              <option key={n} value={n}>
                {`${n}% of days`}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Learn from the last">
          <select value={draft.historyDays} onChange={(e) => edit({ historyDays: Number(e.target.value) })}>
            {HISTORY_DAY_CHOICES.map((n) => (
              <option key={n} value={n}>
                {`${n} days`}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Products">
          <select value={draft.includeSlow ? "all" : "top"} onChange={(e) => edit({ includeSlow: e.target.value === "all" })}>
            <option value="top">Top sellers</option>
            <option value="all">All that sold</option>
          </select>
        </Field>
        <Field label="Budget">
          <input inputMode="decimal" placeholder="No limit" aria-invalid={budgetSaid ? true : undefined} value={draft.budget} onChange={(e) => edit({ budget: e.target.value })} />
          {budgetSaid ? <small className="restock-refusal" role="alert">{budgetSaid}</small> : null}
        </Field>
        <ScopeSelect label="Location" any="All locations" value={draft.locationId} options={scopes.locations} onChange={(locationId) => edit({ locationId })} />
        <ScopeSelect label="Supplier" any="Any supplier" value={draft.supplierId} options={scopes.suppliers} onChange={(supplierId) => edit({ supplierId })} />
        <ScopeSelect label="Category" any="All categories" value={draft.categoryId} options={scopes.categories} onChange={(categoryId) => edit({ categoryId })} />
        <ScopeSelect label="Brand" any="All brands" value={draft.brandId} options={scopes.brands} onChange={(brandId) => edit({ brandId })} />
      </div>
    </Dialog>
  );
}
