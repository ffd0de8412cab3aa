// The organise review, opened from the categories screen: the server's suggested groups, each ticked
// unless the person unticks it, new groups' names editable, then one apply and, after it, an undo.
import { useEffect, useMemo, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { failureText } from "./failureText";
import { CategoryOrganiseRepo, type OrganiseApplied } from "./organiseRepo";
import {
  applyButtonText, applyPlan, isNewGroup, isTicked, kindText, nameOf, shownGroups, SPLIT_TEXT, SuggestionLoader, tickedCount,
  waitingCount, waitingText, type Loaded, type OrganiseSuggestion, type ReviewChoices, type Split,
} from "./organiseRules";
import { cutToCharacters } from "../ui/characters";

const NO_CHOICES: ReviewChoices = { unticked: new Set(), names: {} };

export function OrganiseReview({ shopId, onClose, reread }: { shopId: string; onClose: () => void; reread: () => void }) {
  const [split, setSplit] = useState<Split>("fewer");
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [choices, setChoices] = useState<ReviewChoices>(NO_CHOICES);
  const [busy, setBusy] = useState(false);
  const [applied, setApplied] = useState<OrganiseApplied | null>(null);
  const loader = useMemo(() => new SuggestionLoader((s) => CategoryOrganiseRepo.suggest(shopId, s), setLoaded), [shopId]);
  const load = (s: Split) => {
    setChoices(NO_CHOICES);
    void loader.load(s);
  };
  useEffect(() => load(split), [shopId, split]);

  const apply = async (suggestion: OrganiseSuggestion) => {
    const plan = applyPlan(suggestion, choices);
    if (!plan.ok) return showToast(plan.message, "error");
    if (plan.groups.length === 0) return;
    setBusy(true);
    try {
      setApplied(await CategoryOrganiseRepo.apply(shopId, plan.groups, split, reread));
      load(split);
    } catch (e) {
      showToast(failureText(e), "error");
    } finally {
      setBusy(false);
    }
  };
  const undo = async (run: OrganiseApplied) => {
    setBusy(true);
    try {
      await CategoryOrganiseRepo.undo(shopId, run.run_id, reread);
      setApplied(null);
      showToast("Put back as it was");
      load(split);
    } catch (e) {
      showToast(failureText(e), "error");
    } finally {
      setBusy(false);
    }
  };

  const suggestion = loaded.state === "ready" ? loaded.suggestion : null;
  const groups = suggestion ? shownGroups(suggestion) : [];
  const count = suggestion ? tickedCount(suggestion, choices) : 0;
  const waiting = suggestion ? waitingCount(suggestion) : 0;
  const blank = suggestion ? !applyPlan(suggestion, choices).ok : false;
  const toggle = (key: string) => {
    const unticked = new Set(choices.unticked);
    if (!unticked.delete(key)) unticked.add(key);
    setChoices({ ...choices, unticked });
  };

  return (
    <Dialog title="Organise categories" onDismiss={busy ? undefined : onClose}
      actions={<>
        <Button variant="secondary" disabled={busy} onClick={onClose}>Close</Button>
        <Button busy={busy} disabled={!suggestion || count === 0 || blank} onClick={() => suggestion && void apply(suggestion)}>{applyButtonText(count)}</Button>
      </>}>
      <div className="organise-split" role="radiogroup" aria-label="Split">
        {(["fewer", "detail"] as const).map((s) => (
          <Button key={s} variant={s === split ? "primary" : "secondary"} aria-pressed={s === split} disabled={busy} onClick={() => setSplit(s)}>{SPLIT_TEXT[s]}</Button>
        ))}
      </div>
      {applied ? (
        <p className="organise-done">
          {applied.filed} product{applied.filed === 1 ? "" : "s"} filed.{" "}
          <Button variant="quiet" disabled={busy} onClick={() => void undo(applied)}>Undo</Button>
        </p>
      ) : null}
      {loaded.state === "loading" ? <p className="organise-note">Loading…</p> : null}
      {loaded.state === "failed" ? <p className="organise-note" role="alert">Couldn't load suggestions</p> : null}
      {suggestion && groups.length === 0 ? <p className="organise-note">Nothing to file right now</p> : null}
      <ul className="organise-groups">
        {groups.map((g) => (
          <li key={g.key} data-group={g.key}>
            <label className="organise-tick">
              <input type="checkbox" checked={isTicked(g, choices)} disabled={busy} onChange={() => toggle(g.key)} />
              <span className="organise-kind">{kindText(g)}</span>
            </label>
            {isNewGroup(g) ? (
              <input aria-label={`Name for ${g.name}`} value={nameOf(g, choices)} disabled={busy || !isTicked(g, choices)}
                onChange={(e) => setChoices({ ...choices, names: { ...choices.names, [g.key]: cutToCharacters(e.target.value, 80) } })} />
            ) : <strong>{g.name}</strong>}
            <span className="organise-count">{g.product_count} product{g.product_count === 1 ? "" : "s"}</span>
          </li>
        ))}
      </ul>
      {waiting > 0 ? <p className="organise-note">{waitingText(waiting)}</p> : null}
    </Dialog>
  );
}
