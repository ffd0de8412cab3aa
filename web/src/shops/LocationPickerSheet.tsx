// The location picker shared by the screens that choose a location, with its add and rename dialog.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { ALL_LOCATIONS_ID, LOCATIONS_COPY, canSubmitLocation } from "./locationRules";
import { LocationActions, useStoreLocationsStore } from "./locationsStore";
import "./shops.css";

export interface LocationPickerProps {
  /** Locations this screen leaves out. */
  hiddenIds?: readonly string[];
  /** Offers "All locations" first. */
  offerAll?: boolean;
  /** Told of the pick besides the shared selection (a screen with a choice of its own). */
  onPick?: (id: string) => void;
}

function LocationRow({ id, name, current, onPick }: { id: string; name: string; current: boolean; onPick: (id: string) => void }) {
  const [menu, setMenu] = useState(false);
  return (
    <li className={current ? "shops-row shops-row-current" : "shops-row"}>
      <button type="button" className="shops-row-main" aria-current={current || undefined} onClick={() => onPick(id)}>
        <span className="shops-row-text"><strong>{name}</strong></span>
        {current ? <span className="shops-check" aria-label="Current location">✓</span> : null}
      </button>
      {id !== ALL_LOCATIONS_ID ? (
        <span className="shops-options">
          <Button variant="quiet" aria-label={LOCATIONS_COPY.options} aria-expanded={menu} onClick={() => setMenu(!menu)}>⋯</Button>
          {menu ? (
            <span className="shops-menu" role="menu">
              <button type="button" role="menuitem" onClick={() => (setMenu(false), LocationActions.openRename(id))}>{LOCATIONS_COPY.rename}</button>
            </span>
          ) : null}
        </span>
      ) : null}
    </li>
  );
}

export function LocationPickerSheet({ hiddenIds = [], offerAll = false, onPick }: LocationPickerProps) {
  const s = useStoreLocationsStore();
  if (!s.isLocationSwitcherOpen) return null;
  const pick = (id: string) => {
    if (id === ALL_LOCATIONS_ID) LocationActions.close();
    else LocationActions.pick(id);
    onPick?.(id);
  };
  const ids = s.storeLocationIds.filter((id) => !hiddenIds.includes(id));
  const firstLoad = !s.loadedOnce && s.isReloadingLocations;
  return (
    <>
      <Dialog
        title={firstLoad ? LOCATIONS_COPY.loading : LOCATIONS_COPY.title}
        onDismiss={() => LocationActions.close()}
        actions={<Button variant="secondary" onClick={() => LocationActions.close()}>{LOCATIONS_COPY.close}</Button>}
      >
        <div className="shops-toolbar">
          <Button onClick={() => LocationActions.openAdd()}>{LOCATIONS_COPY.add}</Button>
          <Button variant="secondary" busy={s.isReloadingLocations} onClick={() => void LocationActions.reload()}>{LOCATIONS_COPY.reload}</Button>
        </div>
        {ids.length === 0 && !firstLoad ? (
          <div className="shops-empty">
            <strong>{LOCATIONS_COPY.none}</strong>
            <p>{LOCATIONS_COPY.noneHint}</p>
          </div>
        ) : (
          <ul className="shops-list" aria-label={LOCATIONS_COPY.title}>
            {offerAll ? <LocationRow id={ALL_LOCATIONS_ID} name={LOCATIONS_COPY.allLocations} current={s.selectedLocation === ALL_LOCATIONS_ID} onPick={pick} /> : null}
            {ids.map((id) => (
              <LocationRow key={id} id={id} name={s.storeLocationMap[id]?.name ?? ""} current={s.selectedLocation === id} onPick={pick} />
            ))}
          </ul>
        )}
      </Dialog>
      {s.isAddLocationDialogOpen ? <LocationNameDialog /> : null}
    </>
  );
}

function LocationNameDialog() {
  const editing = useStoreLocationsStore((s) => s.editingLocationId);
  const { name, isLoading } = useStoreLocationsStore((s) => s.formState);
  const renaming = editing !== null;
  const save = () => canSubmitLocation(name, isLoading) && void LocationActions.save();
  return (
    <Dialog
      title={renaming ? LOCATIONS_COPY.renameTitle : LOCATIONS_COPY.addTitle}
      onDismiss={isLoading ? undefined : () => LocationActions.closeDialog()}
      actions={
        <>
          <Button variant="secondary" disabled={isLoading} onClick={() => LocationActions.closeDialog()}>{LOCATIONS_COPY.cancel}</Button>
          <Button busy={isLoading} disabled={!canSubmitLocation(name, isLoading)} onClick={save}>
            {renaming ? LOCATIONS_COPY.saveButton : LOCATIONS_COPY.addButton}
          </Button>
        </>
      }
    >
      <form onSubmit={(e) => { e.preventDefault(); save(); }}>
        <label className="shops-field">
          <span>Name</span>
          <input
            value={name}
            placeholder={LOCATIONS_COPY.placeholder}
            autoFocus
            onChange={(e) => LocationActions.setName(e.target.value)}
          />
        </label>
      </form>
    </Dialog>
  );
}
