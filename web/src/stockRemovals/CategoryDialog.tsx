// Adding or editing a removal category: its name, colour and whether its removals count against profit.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { removalNameIssue, RemovedItemCategoriesDbRepo, type RemovalCategory } from "../stock/removedItemCategoriesRepo";
import { DEFAULT_REMOVAL_COLOR, REMOVAL_COLORS } from "../stock/stockRules";
import { REMOVED_TEXTS } from "./removedItemsRules";
import { cutToCharacters } from "../ui/characters";

export function CategoryDialog({
  shopId,
  userId,
  editing,
  onDone,
}: {
  shopId: string;
  userId: string;
  /** The category edited; null to add one. */
  editing: RemovalCategory | null;
  onDone: (saved: boolean) => void;
}) {
  const [name, setName] = useState(editing?.name ?? "");
  const [color, setColor] = useState<string>(editing?.color ?? DEFAULT_REMOVAL_COLOR);
  const [affectsPnl, setAffectsPnl] = useState(editing?.affectsPnl ?? true);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const issue = removalNameIssue(name);

  const save = async () => {
    setBusy(true);
    setFailure(null);
    try {
      const actor = { shopId, userId };
      if (editing) await RemovedItemCategoriesDbRepo.edit(actor, editing.id, { name, color, affectsPnl });
      else await RemovedItemCategoriesDbRepo.create(actor, { name, color, affectsPnl });
      onDone(true);
    } catch {
      setFailure(editing ? REMOVED_TEXTS.saveFailed : REMOVED_TEXTS.addFailed);
      setBusy(false);
    }
  };

  return (
    <Dialog
      title={editing ? "Edit category" : "Add category"}
      onDismiss={() => onDone(false)}
      actions={
        <>
          <Button variant="secondary" onClick={() => onDone(false)}>
            Cancel
          </Button>
          <Button busy={busy} disabled={issue !== null} onClick={() => void save()}>
            {editing ? "Save" : "Add"}
          </Button>
        </>
      }
    >
      <div className="removals-form">
        <label>
          Name
          <input value={name} onChange={(e) => setName(cutToCharacters(e.target.value, 60))} aria-invalid={issue !== null && name !== ""} />
        </label>
        {issue && name !== "" ? <small className="removals-error">{issue}</small> : null}
        <div className="removals-colors" role="group" aria-label="Colour">
          {REMOVAL_COLORS.map((c) => (
            <button key={c.value} type="button" title={c.name} aria-label={c.name} aria-pressed={color === c.value} style={{ background: c.value }} onClick={() => setColor(c.value)} />
          ))}
        </div>
        <label className="removals-check">
          <input type="checkbox" checked={affectsPnl} onChange={(e) => setAffectsPnl(e.target.checked)} />
          {REMOVED_TEXTS.countsAgainstProfit}
        </label>
        {failure ? (
          <p className="removals-error" role="alert">
            {failure}
          </p>
        ) : null}
      </div>
    </Dialog>
  );
}
