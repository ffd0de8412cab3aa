// The role editor's state and its operations: the roles list, a role's rights (cached by role id),
// the edit draft, the new-role draft, rename and delete. Page thread only; reset on sign-out. Each
// server change is mirrored into the local tables so the rights checks see it at once.
import { create } from "zustand";
import { ApiError } from "../api/errors";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { RoleMasks, slugOf, slugPrefix, slugSuffix, type MaskDraft, type PermissionRecord } from "./permissions";
import { RolesApi, type RoleRow } from "./rightsApi";
import { RolesLocalCache } from "./rightsLocal";

export const ROLE_TEXT = {
  loadRolesFailed: "Failed to load roles.",
  loadPermissionsFailed: "Failed to load permissions.",
  saved: "Permissions saved",
  saveFailed: "Failed to save permissions.",
  blankName: "Please enter a role name.",
  created: "Role created",
  createFailed: "Failed to create role.",
  renamed: "Role renamed",
  renameFailed: "Failed to rename the role.",
  deleted: "Role deleted",
  deleteFailed: "Failed to delete the role.",
};

/** The server's own words for a refusal (403, 409), else the screen's sentence. */
export function staffApiMessage(e: unknown, fallback: string): string {
  if (ApiError.is(e) && ((e as ApiError).status === 403 || (e as ApiError).status === 409) && (e as ApiError).message) return (e as ApiError).message;
  return fallback;
}

const EMPTY_DRAFT: MaskDraft = { masks: {}, viewOwn: {}, hours: {} };

interface RolesState {
  roles: RoleRow[];
  isLoading: boolean;
  error: string | null;
  search: string;
  selectedRoleId: string | null;
  selectedRoleName: string | null;
  selectedRoleIsSystem: boolean;
  selectedRoleIsMutable: boolean;
  detailOpen: boolean;
  rolePermissionsCache: Record<string, PermissionRecord[]>;
  permissionsError: string | null;
  isEditing: boolean;
  editMasks: Record<string, number>;
  editViewOwn: Record<string, boolean>;
  editHours: Record<string, number | null>;
  isSaving: boolean;
  renameOpen: boolean;
  deleteOpen: boolean;
  addRoleOpen: boolean;
  addRoleName: string;
  addRoleSlugPrefix: string;
  addRoleSlugSuffix: string;
  addMasks: Record<string, number>;
  addViewOwn: Record<string, boolean>;
  addHours: Record<string, number | null>;
  cloneSourceId: string | null;
  isSavingRole: boolean;
}

const INITIAL: RolesState = {
  roles: [],
  isLoading: false,
  error: null,
  search: "",
  selectedRoleId: null,
  selectedRoleName: null,
  selectedRoleIsSystem: false,
  selectedRoleIsMutable: false,
  detailOpen: false,
  rolePermissionsCache: {},
  permissionsError: null,
  isEditing: false,
  editMasks: {},
  editViewOwn: {},
  editHours: {},
  isSaving: false,
  renameOpen: false,
  deleteOpen: false,
  addRoleOpen: false,
  addRoleName: "",
  addRoleSlugPrefix: "",
  addRoleSlugSuffix: "",
  addMasks: {},
  addViewOwn: {},
  addHours: {},
  cloneSourceId: null,
  isSavingRole: false,
};

export const useRolesPermissionsStore = create<RolesState>(() => INITIAL);
registerStoreReset(() => useRolesPermissionsStore.setState(INITIAL));

const get = () => useRolesPermissionsStore.getState();
const set = (p: Partial<RolesState>) => useRolesPermissionsStore.setState(p);

const editDraft = (s: RolesState): MaskDraft => ({ masks: s.editMasks, viewOwn: s.editViewOwn, hours: s.editHours });
const addDraft = (s: RolesState): MaskDraft => ({ masks: s.addMasks, viewOwn: s.addViewOwn, hours: s.addHours });

async function reReadAndMirror(shopId: string, roleId: string): Promise<void> {
  try {
    const records = await RolesApi.permissions(shopId, roleId);
    set({ rolePermissionsCache: { ...get().rolePermissionsCache, [roleId]: records } });
    await RolesLocalCache.setPermissions(shopId, roleId, records);
  } catch (e) {
    log.warn("Re-reading a role's permissions", e);
    const cache = { ...get().rolePermissionsCache };
    delete cache[roleId];
    set({ rolePermissionsCache: cache });
  }
}

export const RoleLoads = {
  async roles(shopId: string, refresh = false): Promise<void> {
    if (!refresh && get().roles.length > 0) return;
    set({ isLoading: true, error: null });
    try {
      set({ roles: await RolesApi.list(shopId), isLoading: false });
    } catch (e) {
      log.warn("Loading roles", e);
      set({ isLoading: false, error: ROLE_TEXT.loadRolesFailed });
    }
  },

  async permissions(shopId: string, roleId: string, refresh = false): Promise<PermissionRecord[] | null> {
    const cached = get().rolePermissionsCache[roleId];
    if (cached && !refresh) return cached;
    // A selection and a screen noticing the empty cache ask at the same moment: one request serves both.
    const running = permissionReads.get(roleId);
    if (running && !refresh) return running;
    const read = readPermissions(shopId, roleId).finally(() => {
      if (permissionReads.get(roleId) === read) permissionReads.delete(roleId);
    });
    permissionReads.set(roleId, read);
    return read;
  },

  /** Drops every cached role's records: they changed elsewhere, and open screens read them again. */
  forgetPermissions(): void {
    cacheGeneration += 1;
    permissionReads.clear();
    if (Object.keys(get().rolePermissionsCache).length > 0) set({ rolePermissionsCache: {} });
  },
};

const permissionReads = new Map<string, Promise<PermissionRecord[] | null>>();
// Counts the times the cache was emptied: an answer asked for before then may hold the old rights.
let cacheGeneration = 0;

async function readPermissions(shopId: string, roleId: string): Promise<PermissionRecord[] | null> {
  const generation = cacheGeneration;
  try {
    const records = await RolesApi.permissions(shopId, roleId);
    if (generation === cacheGeneration) set({ rolePermissionsCache: { ...get().rolePermissionsCache, [roleId]: records }, permissionsError: null });
    return records;
  } catch (e) {
    log.warn("Loading a role's permissions", e);
    set({ permissionsError: ROLE_TEXT.loadPermissionsFailed });
    return null;
  }
}

export const RoleEdits = {
  select(shopId: string, role: RoleRow): Promise<PermissionRecord[] | null> {
    set({
      selectedRoleId: role.id,
      selectedRoleName: role.name,
      selectedRoleIsSystem: role.is_system,
      selectedRoleIsMutable: role.is_mutable,
      detailOpen: true,
      isEditing: false,
      editMasks: {},
      editViewOwn: {},
      editHours: {},
      renameOpen: false,
      deleteOpen: false,
    });
    return RoleLoads.permissions(shopId, role.id);
  },
  close: () => set({ detailOpen: false, selectedRoleId: null, selectedRoleName: null, isEditing: false }),

  startEditing(): void {
    const s = get();
    const d = RoleMasks.fromPermissions(s.selectedRoleId ? (s.rolePermissionsCache[s.selectedRoleId] ?? []) : []);
    set({ isEditing: true, editMasks: d.masks, editViewOwn: d.viewOwn, editHours: d.hours });
  },
  cancelEditing: () => set({ isEditing: false, editMasks: {}, editViewOwn: {}, editHours: {} }),

  isDirty(s: RolesState = get()): boolean {
    if (!s.isEditing || !s.selectedRoleId) return false;
    const saved = RoleMasks.records(RoleMasks.fromPermissions(s.rolePermissionsCache[s.selectedRoleId] ?? []));
    return !RoleMasks.same(saved, RoleMasks.records(editDraft(s)));
  },

  toggle(resource: string, bit: number, which: "edit" | "add" = "edit"): void {
    const s = get();
    const masks = which === "edit" ? s.editMasks : s.addMasks;
    const next = { ...masks, [resource]: RoleMasks.toggle(resource, masks[resource] ?? 0, bit) };
    set(which === "edit" ? { editMasks: next } : { addMasks: next });
  },
  toggleOwn(resource: string, which: "edit" | "add" = "edit"): void {
    const s = get();
    const own = which === "edit" ? s.editViewOwn : s.addViewOwn;
    const next = { ...own, [resource]: !own[resource] };
    set(which === "edit" ? { editViewOwn: next } : { addViewOwn: next });
  },
  stepHours(resource: string, direction: 1 | -1, which: "edit" | "add" = "edit"): void {
    const s = get();
    const hours = which === "edit" ? s.editHours : s.addHours;
    const next = { ...hours, [resource]: RoleMasks.stepHours(hours[resource] ?? null, direction) };
    set(which === "edit" ? { editHours: next } : { addHours: next });
  },
};

export const RoleAddDraft = {
  open(cloneFrom: RoleRow | null = null, random: () => number = Math.random): void {
    const records = cloneFrom ? (get().rolePermissionsCache[cloneFrom.id] ?? []) : [];
    const d = cloneFrom ? RoleMasks.fromPermissions(records) : EMPTY_DRAFT;
    const name = cloneFrom ? `${cloneFrom.name} (Copy)` : "";
    set({
      addRoleOpen: true,
      addRoleName: name,
      addRoleSlugPrefix: slugPrefix(name),
      addRoleSlugSuffix: slugSuffix(random),
      addMasks: d.masks,
      addViewOwn: d.viewOwn,
      addHours: d.hours,
      cloneSourceId: cloneFrom?.id ?? null,
    });
  },
  close: () => set({ addRoleOpen: false, cloneSourceId: null }),
  setName: (name: string) => set({ addRoleName: name, addRoleSlugPrefix: slugPrefix(name) }),
  /** A new source resets the rights to the source's, or to none. */
  setSource(roleId: string | null): void {
    const d = roleId ? RoleMasks.fromPermissions(get().rolePermissionsCache[roleId] ?? []) : EMPTY_DRAFT;
    set({ cloneSourceId: roleId, addMasks: d.masks, addViewOwn: d.viewOwn, addHours: d.hours });
  },
  slug: (s: RolesState = get()) => slugOf(s.addRoleSlugPrefix, s.addRoleSlugSuffix),
};

/** Each answers the text to show, and whether it went well. */
export const RoleMutations = {
  async savePermissions(shopId: string): Promise<{ ok: boolean; text: string }> {
    const s = get();
    if (!s.selectedRoleId) return { ok: false, text: ROLE_TEXT.saveFailed };
    const roleId = s.selectedRoleId;
    set({ isSaving: true });
    try {
      await RolesApi.savePermissions(shopId, roleId, RoleMasks.records(editDraft(s)));
    } catch (e) {
      set({ isSaving: false });
      return { ok: false, text: staffApiMessage(e, ROLE_TEXT.saveFailed) };
    }
    await reReadAndMirror(shopId, roleId);
    set({ isSaving: false, isEditing: false, editMasks: {}, editViewOwn: {}, editHours: {} });
    return { ok: true, text: ROLE_TEXT.saved };
  },

  async create(shopId: string): Promise<{ ok: boolean; text: string } | null> {
    const s = get();
    const name = s.addRoleName.trim();
    if (!name) return { ok: false, text: ROLE_TEXT.blankName };
    set({ isSavingRole: true });
    const slug = RoleAddDraft.slug(s);
    const base = s.cloneSourceId ?? "";
    let id: string;
    try {
      id = await RolesApi.create(shopId, { name, slug, base_role_id: base, records: RoleMasks.records(addDraft(s)) });
    } catch (e) {
      set({ isSavingRole: false });
      return { ok: false, text: staffApiMessage(e, ROLE_TEXT.createFailed) };
    }
    const role: RoleRow = { id, name, slug, is_system: false, is_mutable: true, base_role_id: base || null };
    set({ roles: [...get().roles, role] });
    await RolesLocalCache.addRole(shopId, role);
    await reReadAndMirror(shopId, id);
    set({ isSavingRole: false, addRoleOpen: false, cloneSourceId: null });
    return { ok: true, text: ROLE_TEXT.created };
  },

  async rename(shopId: string, roleId: string, newName: string): Promise<{ ok: boolean; text: string }> {
    const name = newName.trim();
    if (!name) return { ok: false, text: ROLE_TEXT.blankName };
    try {
      await RolesApi.rename(shopId, roleId, name);
    } catch (e) {
      return { ok: false, text: staffApiMessage(e, ROLE_TEXT.renameFailed) };
    }
    const s = get();
    set({
      roles: s.roles.map((r) => (r.id === roleId ? { ...r, name } : r)),
      selectedRoleName: s.selectedRoleId === roleId ? name : s.selectedRoleName,
      renameOpen: false,
    });
    await RolesLocalCache.rename(roleId, name);
    return { ok: true, text: ROLE_TEXT.renamed };
  },

  async remove(shopId: string, roleId: string): Promise<{ ok: boolean; text: string }> {
    try {
      await RolesApi.remove(shopId, roleId);
    } catch (e) {
      return { ok: false, text: staffApiMessage(e, ROLE_TEXT.deleteFailed) };
    }
    const s = get();
    const cache = { ...s.rolePermissionsCache };
    delete cache[roleId];
    set({ roles: s.roles.filter((r) => r.id !== roleId), rolePermissionsCache: cache, deleteOpen: false });
    if (s.selectedRoleId === roleId) RoleEdits.close();
    await RolesLocalCache.remove(roleId);
    return { ok: true, text: ROLE_TEXT.deleted };
  },
};
