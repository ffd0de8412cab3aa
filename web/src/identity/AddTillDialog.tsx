import { useEffect, useId, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { log } from "../log";
import { useAuthStore } from "../state/auth";
import { AddTill, addedText, useAddTillStore, type AddTillState } from "./addTill";
import { mayAddTills, tillLocations, type TillLocation } from "./addTillRepo";
import { useShopStore } from "./shopStore";
import { TillRules } from "./tillRules";
import { useTillStore } from "./tillStore";
import "./till.css";

export const EXAMPLE_CODE = "K7M2-X9QZ";

/**
 * "Add a till" for the activity screen: offered to the shop's owner or someone allowed to update
 * staff, never on a paired till. `here` is the location the screen has selected, if any.
 */
export function AddTillButton({ here = null }: { here?: string | null }) {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id || null);
  const isTill = useTillStore((s) => s.session !== null);
  const isOpen = useAddTillStore((s) => s.isOpen);
  const [allowed, setAllowed] = useState(false);
  const [locations, setLocations] = useState<TillLocation[]>([]);
  useEffect(() => {
    let live = true;
    setAllowed(false);
    if (!shopId || !userId || isTill) return;
    Promise.all([mayAddTills(userId, shopId), tillLocations(shopId)])
      .then(([may, locs]) => {
        if (!live) return;
        setAllowed(may);
        setLocations(locs);
      })
      .catch((e) => log.error("Reading who may add a till failed", e));
    return () => {
      live = false;
    };
  }, [shopId, userId, isTill]);
  if (!allowed || !shopId) return null;
  return (
    <>
      <Button variant="secondary" onClick={() => AddTill.open(here, locations.map((l) => l.id))}>
        Add a till
      </Button>
      {isOpen ? <AddTillDialog shopId={shopId} locations={locations} /> : null}
    </>
  );
}

export function AddTillDialog({ shopId, locations }: { shopId: string; locations: TillLocation[] }) {
  const s = useAddTillStore();
  return <AddTillDialogView s={s} shopId={shopId} locations={locations} />;
}

export function AddTillDialogView({ s, shopId, locations }: { s: AddTillState; shopId: string; locations: TillLocation[] }) {
  const codeId = useId();
  const nameId = useId();
  const whereId = useId();
  if (s.added) {
    return (
      <Dialog title="Till added" onDismiss={AddTill.close} actions={<Button onClick={AddTill.close}>Done</Button>}>
        <p>{addedText(s.added.name)}</p>
      </Dialog>
    );
  }
  return (
    <Dialog
      title="Add a till"
      onDismiss={s.isSaving ? undefined : AddTill.close}
      actions={
        <>
          <Button variant="secondary" disabled={s.isSaving} onClick={AddTill.close}>
            Cancel
          </Button>
          <Button busy={s.isSaving} onClick={() => void AddTill.submit(shopId)}>
            Add till
          </Button>
        </>
      }
    >
      <form
        className="add-till-form"
        onSubmit={(e) => {
          e.preventDefault();
          void AddTill.submit(shopId);
        }}
      >
        <p>On the till, choose Set up as a shop till. Type the code it shows.</p>
        <label htmlFor={codeId}>
          Code on the till
          <input
            id={codeId}
            className="add-till-code"
            autoFocus
            autoComplete="off"
            spellCheck={false}
            placeholder={EXAMPLE_CODE}
            value={TillRules.showCode(s.code)}
            onChange={(e) => AddTill.setCode(e.target.value)}
          />
        </label>
        <label htmlFor={nameId}>
          Till name
          <input id={nameId} placeholder="Till name, like Front till" value={s.name} onChange={(e) => AddTill.setName(e.target.value)} />
        </label>
        <div role="group" aria-labelledby={whereId}>
          <p id={whereId} className="muted">
            Where the till is
          </p>
          <div className="add-till-locations">
            {locations.map((l) => (
              <Button key={l.id} variant="secondary" aria-pressed={s.locationId === l.id} onClick={() => AddTill.setLocation(l.id)}>
                {l.name}
              </Button>
            ))}
          </div>
        </div>
        {s.error ? (
          <p className="add-till-error" role="alert">
            {s.error}
          </p>
        ) : null}
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}
