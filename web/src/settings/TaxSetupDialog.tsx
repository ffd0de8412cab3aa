// "Tax Setup": every category with how its products are taxed; picking one opens an editor that sets
// one rate and mode on all of its products at once.
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { TaxCategoryFlows } from "./taxCategoryRepo";
import {
  CATEGORY_TAX_MODE_OPTIONS, TAX_RATE_ZERO_MODES, TAX_SETUP_TEXTS, TaxSetupCheck, applyLabel, initialTaxEditor, setTaxBody, summaryText, switchMode,
  type CategoryTaxSummary, type TaxEditor,
} from "./taxSetup";
import { useTaxSetupStore } from "./taxSetupStore";
import { PlainError } from "../api/errors";

function CategoryEditor({ shopId, category, onDone }: { shopId: string; category: CategoryTaxSummary; onDone(): void }) {
  const [editor, setEditor] = useState<TaxEditor>(initialTaxEditor);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const apply = async () => {
    const body = setTaxBody(editor);
    if (!body) return setError(TAX_SETUP_TEXTS.invalidRate);
    setError(null);
    setBusy(true);
    try {
      await TaxCategoryFlows.apply(shopId, category, body);
      showToast(`Tax updated for "${category.name || "category"}"`);
      onDone();
    } catch (e) {
      showToast(PlainError.own(e, TAX_SETUP_TEXTS.updatedFailed), "error");
    } finally {
      setBusy(false);
    }
  };
  const noRate = TAX_RATE_ZERO_MODES.has(editor.mode);
  return (
    <Dialog
      title={category.name}
      onDismiss={onDone}
      actions={
        <>
          <Button variant="secondary" onClick={onDone}>Cancel</Button>
          <Button onClick={() => void apply()} busy={busy}>{applyLabel(category.productCount, busy)}</Button>
        </>
      }
    >
      <div className="settings-choices" role="radiogroup" aria-label="Tax mode">
        {CATEGORY_TAX_MODE_OPTIONS.map((o) => (
          <label key={o.value} className={`settings-choice${editor.mode === o.value ? " is-on" : ""}`}>
            <input type="radio" name="category-tax-mode" checked={editor.mode === o.value} onChange={() => setEditor(switchMode(editor, o.value))} />
            <span>{o.label}<small>{o.description}</small></span>
          </label>
        ))}
      </div>
      {noRate ? (
        <p className="settings-muted">{editor.mode === "global" ? "Rate is set in shop Settings." : "No rate applied."}</p>
      ) : (
        <label className="settings-field">
          <span>Tax rate</span>
          <span className="settings-suffix">
            <input inputMode="decimal" aria-label="Tax rate" aria-invalid={TaxSetupCheck.refusal(editor.rate) ? true : undefined} value={editor.rate} onChange={(e) => setEditor({ ...editor, rate: e.target.value })} />%
          </span>
          {TaxSetupCheck.refusal(editor.rate) ? <small className="settings-error" role="alert">{TaxSetupCheck.refusal(editor.rate)}</small> : null}
        </label>
      )}
      {error ? <p className="settings-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}

export function TaxSetupDialog({ shopId, onClose }: { shopId: string; onClose(): void }) {
  const { categories, failure, load } = useTaxSetupStore();
  const [picked, setPicked] = useState<CategoryTaxSummary | null>(null);
  useEffect(() => void load(shopId), [shopId, load]);

  if (picked) return <CategoryEditor shopId={shopId} category={picked} onDone={() => (setPicked(null), void load(shopId))} />;
  return (
    <Dialog title="Tax Setup" onDismiss={onClose} actions={<Button variant="secondary" onClick={onClose}>Close</Button>}>
      <p>Tap a category to set tax rate and mode for all its products at once.</p>
      <p className="settings-muted">Add products to a category first on the Categories screen, then set their tax rate here in one go.</p>
      {failure ? <p className="settings-error" role="alert">{failure}</p> : null}
      {categories && categories.length === 0 ? (
        <div>
          <p><strong>No categories yet</strong></p>
          <p className="settings-muted">Create categories and add products from the Categories screen first.</p>
        </div>
      ) : null}
      <ul className="settings-list">
        {(categories ?? []).map((c) => (
          <li key={c.id}>
            <button type="button" className="settings-row-button" onClick={() => setPicked(c)}>
              <span className="settings-grow"><strong>{c.name}</strong><br /><span className="settings-muted">{summaryText(c)}</span></span>
              <span>Set rate →</span>
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
