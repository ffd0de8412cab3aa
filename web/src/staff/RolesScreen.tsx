// The roles screen: the shop's roles, a role's rights by group with their toggles and limits, the
// editor, a new role or a copy, rename, delete and the preview as that role.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import {
  ACTION_LETTERS,
  OWNER_ROLE_SLUG,
  PERMISSION_GROUPS,
  PRICE_CHECKER_ROLE_SLUG,
  READ_LOCKED_RESOURCES,
  READ_WINDOW_RESOURCES,
  RoleMasks,
  VIEW_OWN_RESOURCES,
  resourceLabel,
  type MaskDraft,
} from "./permissions";
import { RolePreviewActions } from "./rolePreview";
import { RoleAddDraft, RoleEdits, RoleLoads, RoleMutations, ROLE_TEXT, useRolesPermissionsStore } from "./rolesStore";
import type { RoleRow } from "./rightsApi";
import "./rights.css";

const isPriceChecker = (r: { slug: string }) => r.slug === PRICE_CHECKER_ROLE_SLUG || r.slug.startsWith("price-checker");

interface GridProps {
  draft: MaskDraft;
  editable: boolean;
  onToggle?(resource: string, bit: number): void;
  onOwn?(resource: string): void;
  onStep?(resource: string, dir: 1 | -1): void;
}

/** A role's rights by group: R, C, U, D per resource, "Own" and the read window where they apply. */
export function RightsGrid({ draft, editable, onToggle, onOwn, onStep }: GridProps) {
  return (
    <div className="rights-grid">
      {PERMISSION_GROUPS.map((g) => (
        <section key={g.name} className="rights-group">
          <h3>{g.name}</h3>
          {g.resources.map((resource) => {
            const mask = draft.masks[resource] ?? 0;
            const locked = READ_LOCKED_RESOURCES.has(resource);
            const hours = draft.hours[resource] ?? null;
            return (
              <div key={resource} className="rights-row" data-resource={resource}>
                <span className="rights-label">{resourceLabel(resource)}</span>
                {ACTION_LETTERS.map(([bit, letter, key]) => {
                  const fixed = locked && (bit === 1 || bit === 8);
                  const title = locked && bit === 1 ? "Read is always allowed" : locked && bit === 8 ? `${key} not available` : key;
                  const on = RoleMasks.has(mask, bit);
                  return editable ? (
                    <button key={letter} type="button" className="rights-bit" aria-pressed={on} title={title} disabled={fixed} onClick={() => onToggle?.(resource, bit)}>
                      {letter}
                    </button>
                  ) : (
                    <span key={letter} className="rights-bit" title={title} aria-label={`${letter} ${on ? "yes" : "no"}`}>
                      {letter} {on ? "✓" : "–"}
                    </span>
                  );
                })}
                {VIEW_OWN_RESOURCES.has(resource) ? (
                  editable ? (
                    <label className="rights-own" title="View own records only">
                      <input type="checkbox" checked={draft.viewOwn[resource] ?? false} onChange={() => onOwn?.(resource)} /> Own
                    </label>
                  ) : draft.viewOwn[resource] ? (
                    <span className="rights-own" title="Can only view records they created or are responsible for.">
                      Own Only
                    </span>
                  ) : null
                ) : null}
                {READ_WINDOW_RESOURCES.has(resource) ? (
                  editable ? (
                    <span className="rights-window" title="Read window: limit how far back this role can read records">
                      <button type="button" onClick={() => onStep?.(resource, -1)} aria-label="Shorter read window">
                        −
                      </button>
                      <span>{hours === null ? "∞" : `${hours}h`}</span>
                      <button type="button" onClick={() => onStep?.(resource, 1)} aria-label="Longer read window">
                        +
                      </button>
                    </span>
                  ) : hours !== null ? (
                    <span className="rights-window" title={`Read window: can only view records from the last ${hours} hours`}>
                      {hours}h
                    </span>
                  ) : null
                ) : null}
              </div>
            );
          })}
        </section>
      ))}
    </div>
  );
}

function NewRoleDialog({ shopId }: { shopId: string }) {
  const s = useRolesPermissionsStore();
  const [error, setError] = useState<string | null>(null);
  if (!s.addRoleOpen) return null;
  const create = async () => {
    const r = await RoleMutations.create(shopId);
    if (!r) return;
    if (r.ok) showToast(r.text, "info");
    else setError(r.text);
  };
  return (
    <Dialog
      title={s.cloneSourceId ? "Clone Role" : "New Role"}
      onDismiss={RoleAddDraft.close}
      actions={
        <Button onClick={() => void create()} busy={s.isSavingRole}>
          Create Role
        </Button>
      }
    >
      <label className="rights-field">
        Role Name
        <input value={s.addRoleName} placeholder="e.g. Cashier" onChange={(e) => RoleAddDraft.setName(e.target.value)} />
      </label>
      <p className="rights-slug">slug: {RoleAddDraft.slug(s)}</p>
      {error ? <p className="rights-error" role="alert">{error}</p> : null}
      <RightsGrid
        draft={{ masks: s.addMasks, viewOwn: s.addViewOwn, hours: s.addHours }}
        editable
        onToggle={(r, b) => RoleEdits.toggle(r, b, "add")}
        onOwn={(r) => RoleEdits.toggleOwn(r, "add")}
        onStep={(r, d) => RoleEdits.stepHours(r, d, "add")}
      />
    </Dialog>
  );
}

function RoleDetail({ shopId, role }: { shopId: string; role: RoleRow }) {
  const s = useRolesPermissionsStore();
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const saved = s.rolePermissionsCache[role.id];
  useEffect(() => {
    // The cache is emptied when the rights change elsewhere; the open role is read again.
    if (!saved) void RoleLoads.permissions(shopId, role.id);
  }, [saved, shopId, role.id]);
  const draft: MaskDraft = s.isEditing ? { masks: s.editMasks, viewOwn: s.editViewOwn, hours: s.editHours } : RoleMasks.fromPermissions(saved ?? []);
  const mutable = role.is_mutable && role.slug !== OWNER_ROLE_SLUG;
  const say = (r: { ok: boolean; text: string }) => showToast(r.text, r.ok ? "info" : "error");
  return (
    <section className="rights-detail" aria-label={role.name}>
      <header>
        <h2>{s.selectedRoleName}</h2>
        {!isPriceChecker(role) ? (
          <Button variant="secondary" onClick={() => void RolePreviewActions.start(shopId, role, async () => (await RoleLoads.permissions(shopId, role.id)) ?? Promise.reject(new Error("no permissions")))}>
            Preview as {role.name}
          </Button>
        ) : null}
      </header>
      {isPriceChecker(role) ? (
        <aside className="rights-note">
          <strong>For a price-checker screen</strong>
          <p>
            Invite an account for the device with this role and sign it in there. It only shows prices for scanned barcodes: no sales, stock, costs or settings, and
            nothing is kept on the device.
          </p>
          <p>To sign it out, hold the shop logo on the checker.</p>
        </aside>
      ) : null}
      {s.permissionsError && !saved ? <p className="rights-error">{s.permissionsError}</p> : null}
      {saved ? (
        <RightsGrid draft={draft} editable={s.isEditing} onToggle={(r, b) => RoleEdits.toggle(r, b)} onOwn={(r) => RoleEdits.toggleOwn(r)} onStep={(r, d) => RoleEdits.stepHours(r, d)} />
      ) : null}
      {mutable ? (
        <div className="rights-actions">
          {s.isEditing ? (
            <>
              <Button variant="quiet" onClick={RoleEdits.cancelEditing}>
                Cancel
              </Button>
              <Button busy={s.isSaving} disabled={!RoleEdits.isDirty(s)} onClick={() => void RoleMutations.savePermissions(shopId).then(say)}>
                Save Permissions
              </Button>
            </>
          ) : (
            <Button onClick={RoleEdits.startEditing} disabled={!saved}>
              Edit Permissions
            </Button>
          )}
          <Button variant="secondary" onClick={() => RoleAddDraft.open(role)}>
            Clone
          </Button>
          {renaming === null ? (
            <Button variant="secondary" onClick={() => setRenaming(role.name)}>
              Rename
            </Button>
          ) : (
            <span className="rights-rename">
              <input aria-label="Role Name" value={renaming} onChange={(e) => setRenaming(e.target.value)} />
              <Button onClick={() => void RoleMutations.rename(shopId, role.id, renaming).then((r) => (say(r), r.ok && setRenaming(null)))}>Save</Button>
            </span>
          )}
          {!role.is_system ? (
            <Button
              variant="danger"
              busy={deleting}
              onMouseLeave={() => setConfirmDelete(false)}
              onClick={() => {
                if (!confirmDelete) return setConfirmDelete(true);
                setDeleting(true);
                void RoleMutations.remove(shopId, role.id).then((r) => (say(r), setDeleting(false), setConfirmDelete(false)));
              }}
            >
              {deleting ? "Deleting…" : confirmDelete ? "Click again to delete" : "Delete role"}
            </Button>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}

/** The `permissions` section. */
export function RolesScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const s = useRolesPermissionsStore();
  useEffect(() => {
    if (shopId) void RoleLoads.roles(shopId);
  }, [shopId]);
  if (!shopId) return null;
  const q = s.search.trim().toLowerCase();
  const shown = s.roles.filter((r) => !q || r.name.toLowerCase().includes(q));
  const selected = s.roles.find((r) => r.id === s.selectedRoleId) ?? null;
  return (
    <main className="screen rights-screen" data-page="Permissions">
      <header className="rights-head">
        <h1>Permissions</h1>
        <input type="search" placeholder="Search roles…" value={s.search} onChange={(e) => useRolesPermissionsStore.setState({ search: e.target.value })} />
        <Button onClick={() => RoleAddDraft.open(null)}>Add Role</Button>
      </header>
      {s.error ? <p className="rights-error" role="alert">{s.error}</p> : null}
      <div className="rights-body">
        <ul className="rights-list">
          {s.isLoading && s.roles.length === 0 ? <li role="status">Loading…</li> : null}
          {!s.isLoading && !s.error && s.roles.length === 0 ? <li>No roles</li> : null}
          {s.roles.length > 0 && shown.length === 0 ? <li>No roles match your search</li> : null}
          {shown.map((r) => (
            <li key={r.id}>
              <button type="button" aria-current={r.id === s.selectedRoleId || undefined} onClick={() => void RoleEdits.select(shopId, r)}>
                {r.name}
              </button>
            </li>
          ))}
        </ul>
        {selected && s.detailOpen ? <RoleDetail shopId={shopId} role={selected} /> : null}
      </div>
      <NewRoleDialog shopId={shopId} />
    </main>
  );
}

export { ROLE_TEXT };
