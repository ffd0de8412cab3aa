// The staff screen: the list with search, filters and sort; a member's panel (performance, locations,
// payment methods, the role's rights read-only) and its editor; inviting and the sent invitations.
import { useEffect, useState } from "react";
import { isShopOwner } from "../identity/deviceGateStore";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { isDesktop } from "../native/bridge";
import { PERMISSIONS, PermissionsHelpers, RoleMasks } from "./permissions";
import { saveToDownloads } from "../exports/downloads";
import { DocumentOutput } from "../selling/receiptOutput";
import { StaffExport, type ExportPorts } from "./staffExport";
import { useSeesCosts } from "./costRights";
import { useResourceMask, useStaffMask } from "./useStaffMask";
import { StaffPerformanceChart } from "./StaffPerformanceChart";
import { performanceDays } from "./staffPerformance";
import { RightsGrid } from "./RolesScreen";
import { RoleLoads, useRolesPermissionsStore } from "./rolesStore";
import type { MemberDetail, StaffRow } from "./rightsApi";
import {
  STAFF_SORT_OPTIONS,
  StaffFilterActions,
  StaffColumns,
  StaffListHelpers,
  StaffListLoads,
  StaffLoads,
  StaffMutations,
  StaffSortActions,
  useStaffListStore,
  useStaffPanelStore,
} from "./staffStore";
import "./rights.css";
import { documentContext, reportLogo } from "../exports/documentContext";

const say = (r: { ok: boolean; text: string }) => showToast(r.text, r.ok ? "info" : "error");

function RoleView({ shopId, roleId }: { shopId: string; roleId: string | null }) {
  const records = useRolesPermissionsStore((s) => (roleId ? s.rolePermissionsCache[roleId] : undefined));
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (open && roleId && !records) void RoleLoads.permissions(shopId, roleId);
  }, [open, shopId, roleId, records]);
  if (!roleId) return null;
  return (
    <section className="staff-role">
      <button type="button" className="staff-role-open" onClick={() => setOpen(!open)}>
        Tap to view permissions. Edit roles in the Roles screen.
      </button>
      {open && records ? <RightsGrid draft={RoleMasks.fromPermissions(records)} editable={false} /> : null}
    </section>
  );
}

function MemberEditor({ shopId, row, detail, onDone }: { shopId: string; row: StaffRow; detail: MemberDetail; onDone(): void }) {
  const p = useStaffPanelStore();
  const [locations, setLocations] = useState(detail.locations.map((l) => l.location_id));
  const [methods, setMethods] = useState(detail.payment_methods.map((m) => m.method_id));
  const [saving, setSaving] = useState(false);
  const [confirm, setConfirm] = useState<null | "suspend" | "remove">(null);
  const [busy, setBusy] = useState<null | "status" | "remove">(null);
  const me = useAuthStore((s) => s.session?.user.id ?? null);
  const flip = (list: string[], id: string) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]);
  const ownerRow = Boolean(row.isOwner);
  return (
    <section className="staff-edit" aria-label="Edit Staff">
      <h3>Edit Staff</h3>
      <label className="rights-field">
        Role
        <select
          value={row.roleId ?? ""}
          disabled={ownerRow}
          onChange={(e) => {
            const role = p.shopRoles.find((r) => r.id === e.target.value);
            if (role) void StaffMutations.assignRole(shopId, row.id, role).then(say);
          }}
        >
          {p.shopRoles.map((r) => (
            <option key={r.id} value={r.id}>
              {r.name}
            </option>
          ))}
        </select>
      </label>
      <fieldset>
        <legend>Locations</legend>
        {p.allLocations.length === 0 ? <p>No locations available</p> : null}
        {p.allLocations.map((l) => (
          <label key={l.id}>
            <input type="checkbox" checked={locations.includes(l.id)} onChange={() => setLocations(flip(locations, l.id))} /> {l.name}
          </label>
        ))}
      </fieldset>
      <fieldset>
        <legend>Payment methods</legend>
        {p.allPaymentMethods.length === 0 ? <p>No payment methods available</p> : null}
        {p.allPaymentMethods.map((m) => (
          <label key={m.id}>
            <input type="checkbox" checked={methods.includes(m.id)} onChange={() => setMethods(flip(methods, m.id))} /> {m.name}
          </label>
        ))}
      </fieldset>
      <div className="rights-actions">
        <Button
          busy={saving}
          onClick={() => {
            setSaving(true);
            void StaffMutations.saveAssignments(shopId, row.id, locations, methods).then((r) => (say(r), setSaving(false), r.ok && onDone()));
          }}
        >
          {saving ? "Saving…" : "Save Changes"}
        </Button>
        {!ownerRow ? (
          row.isActive ? (
            <Button
              variant="danger"
              busy={busy === "status"}
              onMouseLeave={() => confirm === "suspend" && setConfirm(null)}
              onClick={() => {
                if (confirm !== "suspend") return setConfirm("suspend");
                setBusy("status");
                void StaffMutations.setActive(shopId, row.id, false).then((r) => (say(r), setBusy(null), setConfirm(null)));
              }}
            >
              {busy === "status" ? "Suspending…" : confirm === "suspend" ? "Confirm Suspend" : "Suspend Staff"}
            </Button>
          ) : (
            <Button
              variant="secondary"
              busy={busy === "status"}
              onClick={() => {
                setBusy("status");
                void StaffMutations.setActive(shopId, row.id, true).then((r) => (say(r), setBusy(null)));
              }}
            >
              {busy === "status" ? "Reactivating…" : "Reactivate Staff"}
            </Button>
          )
        ) : null}
        {isShopOwner() && !ownerRow && row.id !== me ? (
          <Button
            variant="danger"
            busy={busy === "remove"}
            onMouseLeave={() => confirm === "remove" && setConfirm(null)}
            onClick={() => {
              if (confirm !== "remove") return setConfirm("remove");
              setBusy("remove");
              void StaffMutations.remove(shopId, row.id).then((r) => (say(r), setBusy(null), setConfirm(null)));
            }}
          >
            {busy === "remove" ? "Removing…" : confirm === "remove" ? "Confirm remove" : "Remove from shop"}
          </Button>
        ) : null}
      </div>
      {confirm === "remove" ? <p>They lose access straight away. Their sales and records stay, and you can invite them again later.</p> : null}
    </section>
  );
}

function MemberPanel({ shopId, row }: { shopId: string; row: StaffRow }) {
  const detail = useStaffPanelStore((s) => s.detailData[row.id]);
  const p = useStaffPanelStore();
  const [editing, setEditing] = useState(false);
  // Someone who may only look at the staff is not offered changes the server would refuse.
  const mayEdit = PermissionsHelpers.hasPermission(useStaffMask(), PERMISSIONS.UPDATE);
  const costs = useSeesCosts();
  useEffect(() => {
    void StaffLoads.detail(shopId, row.id);
    void StaffLoads.setup(shopId);
  }, [shopId, row.id]);
  const name = (list: Array<{ id: string; name: string }>, id: string) => list.find((x) => x.id === id)?.name ?? id;
  return (
    <aside className="staff-panel" aria-label={row.fullName}>
      <h2>{row.fullName}</h2>
      <section>
        <h3>Performance · Last 30 days</h3>
        {detail ? <StaffPerformanceChart days={performanceDays(detail.performance)} costs={costs} /> : null}
      </section>
      {detail ? (
        <>
          <section>
            <h3>Locations</h3>
            {detail.locations.length === 0 ? <p>No locations assigned</p> : <p>{detail.locations.map((l) => name(p.allLocations, l.location_id)).join(", ")}</p>}
            <h3>Payment methods</h3>
            {detail.payment_methods.length === 0 ? <p>No payment methods assigned</p> : <p>{detail.payment_methods.map((m) => name(p.allPaymentMethods, m.method_id)).join(", ")}</p>}
          </section>
          <h3>{row.roleName ?? ""}</h3>
          <RoleView shopId={shopId} roleId={row.roleId} />
          {editing ? <MemberEditor shopId={shopId} row={row} detail={detail} onDone={() => setEditing(false)} /> : mayEdit ? <Button onClick={() => setEditing(true)}>Edit Staff</Button> : null}
        </>
      ) : null}
    </aside>
  );
}

function InvitePanel({ shopId }: { shopId: string }) {
  const p = useStaffPanelStore();
  const [email, setEmail] = useState("");
  const [roleId, setRoleId] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [showSent, setShowSent] = useState(false);
  const [confirm, setConfirm] = useState<string | null>(null);
  const [cancelling, setCancelling] = useState<string | null>(null);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  useEffect(() => {
    void StaffLoads.setup(shopId);
    void StaffLoads.refreshInviteRemaining(shopId);
  }, [shopId]);
  useEffect(() => {
    if (showSent) void StaffLoads.invites(shopId).then((t) => t && showToast(t, "error"));
  }, [showSent, shopId, p.sentInvitesSearch]);
  const send = async () => {
    const r = await StaffMutations.invite(shopId, email, roleId);
    if (r.ok) setSentTo(email.trim().toLowerCase());
    else showToast(r.text, "error");
  };
  return (
    <aside className="staff-panel" aria-label="Add Staff">
      {sentTo ? (
        <section>
          <h3>Invite sent!</h3>
          <p>An invite has been sent to {sentTo}.</p>
          <Button variant="secondary" onClick={() => setShowSent(true)}>
            View sent invites
          </Button>
        </section>
      ) : (
        <section>
          <label className="rights-field">
            Email address
            <input type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
          </label>
          <label className="rights-field">
            Select a role
            <select value={roleId} onChange={(e) => setRoleId(e.target.value)}>
              <option value="" />
              {p.shopRoles.map((r) => (
                <option key={r.id} value={r.id}>
                  {r.name}
                </option>
              ))}
            </select>
          </label>
          <p>Select a role to assign to the staff member. Check permissions for each role on the Roles screen.</p>
          <Button disabled={!email.trim() || !roleId || !userId || p.inviteRemaining <= 0} onClick={() => void send()}>
            Send Invite
          </Button>
          <Button variant="quiet" onClick={() => setShowSent(true)}>
            Sent Invites
          </Button>
        </section>
      )}
      {showSent ? (
        <section aria-label="Sent Invites">
          <h3>Sent Invites</h3>
          <p>Shows invites still waiting from the last 30 days. Accepted and cancelled ones drop off.</p>
          <input
            type="search"
            aria-label="Search by email"
            placeholder="Filter by email…"
            value={p.sentInvitesSearch}
            onChange={(e) => useStaffPanelStore.setState({ sentInvitesSearch: e.target.value })}
          />
          {p.sentInvites.length === 0 && !p.sentInvitesLoading ? <p>{p.sentInvitesSearch.trim() ? "No pending invites match your search." : "No invites"}</p> : null}
          <ul>
            {p.sentInvites.map((i) => (
              <li key={i.id}>
                {i.email} · {i.role_name ?? ""}
                <Button
                  variant="quiet"
                  busy={cancelling === i.id}
                  onMouseLeave={() => confirm === i.id && setConfirm(null)}
                  onClick={() => {
                    if (confirm !== i.id) return setConfirm(i.id);
                    setCancelling(i.id);
                    void StaffMutations.cancelInvite(shopId, i.id).then((r) => (say(r), setCancelling(null), setConfirm(null)));
                  }}
                >
                  {cancelling === i.id ? "Cancelling…" : confirm === i.id ? "Confirm cancel" : "Cancel invite"}
                </Button>
              </li>
            ))}
          </ul>
          {p.sentInvitesHasMore ? (
            <Button variant="secondary" onClick={() => void StaffLoads.invites(shopId, true).then((t) => t && showToast(t, "error"))}>
              Show more
            </Button>
          ) : null}
        </section>
      ) : null}
    </aside>
  );
}

const EXPORT_PORTS: ExportPorts = {
  saveToDownloads,
  openPdf: DocumentOutput.openPdf,
  reportContext: documentContext,
  logo: reportLogo,
  toast: showToast,
  now: () => new Date(),
};

/** The list's "Export" menu: on the desktop, for people who may read reports. */
function ExportMenu({ shopId }: { shopId: string }) {
  const state = useStaffListStore((s) => s.exportState);
  const reports = useResourceMask("reports");
  const costs = useSeesCosts();
  const [open, setOpen] = useState(false);
  if (!isDesktop() || reports === null || (reports & PERMISSIONS.READ) === 0) return null;
  return (
    <span className="staff-export">
      <Button variant="secondary" busy={state === "loading"} aria-expanded={open} onClick={() => setOpen(!open)}>
        {state === "done" ? "Exported" : "Export"}
      </Button>
      {open ? (
        <span role="menu" className="staff-export-menu">
          <button type="button" role="menuitem" onClick={() => (setOpen(false), void StaffExport.pdf(shopId, EXPORT_PORTS, costs))}>
            PDF
          </button>
          <button type="button" role="menuitem" onClick={() => (setOpen(false), void StaffExport.csv(shopId, EXPORT_PORTS, costs))}>
            CSV
          </button>
          <button type="button" role="menuitem" onClick={() => (setOpen(false), void StaffExport.excel(shopId, EXPORT_PORTS, costs))}>
            Excel
          </button>
        </span>
      ) : null}
    </span>
  );
}

/** The `staff` section. */
export function StaffScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const s = useStaffListStore();
  const roles = useStaffPanelStore((p) => p.shopRoles);
  const [selected, setSelected] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const mayAdd = PermissionsHelpers.hasPermission(useStaffMask(), PERMISSIONS.CREATE);
  // Profit by the rule every screen keeps: only for who may read the finances; nor is the list ordered by it.
  const costs = useSeesCosts();
  const shown = StaffListHelpers.forReader(s, costs);
  const key = shopId ? StaffListHelpers.key(shopId, s) : "";
  useEffect(() => StaffColumns.restore(), []);
  useEffect(() => {
    if (!costs && s.sortKey === "totalProfit") StaffSortActions.sortBy("name");
  }, [costs, s.sortKey]);
  useEffect(() => {
    if (!shopId) return;
    void StaffListLoads.load(shopId);
    void StaffLoads.setup(shopId);
  }, [shopId, key]);
  if (!shopId) return null;
  const rows = StaffListHelpers.rows(shopId, s);
  const page = s.queryMap[key];
  const row = selected ? s.staffMap[selected] : undefined;
  return (
    <main className="screen rights-screen" data-page="Staff">
      <header className="rights-head">
        <h1>Staff</h1>
        <input type="search" placeholder="Search staff" value={s.searchQuery} onChange={(e) => StaffFilterActions.setSearch(e.target.value)} />
        <select aria-label="Role" value={s.filters.roleId} onChange={(e) => StaffFilterActions.set("roleId", e.target.value)}>
          <option value="">All roles</option>
          {roles.map((r) => (
            <option key={r.id} value={r.id}>
              {r.name}
            </option>
          ))}
        </select>
        <select aria-label="Status" value={s.filters.status} onChange={(e) => StaffFilterActions.set("status", e.target.value as "" | "active" | "inactive")}>
          <option value="">All statuses</option>
          <option value="active">Active</option>
          <option value="inactive">Suspended</option>
        </select>
        <select aria-label="Performance" value={s.filters.performance} onChange={(e) => StaffFilterActions.set("performance", e.target.value as "" | "has-sales" | "no-sales")}>
          <option value="">All performance</option>
          <option value="has-sales">Has sales</option>
          <option value="no-sales">No sales</option>
        </select>
        <select aria-label="Sort" value={s.sortKey} onChange={(e) => StaffSortActions.sortBy(e.target.value as (typeof STAFF_SORT_OPTIONS)[number]["key"])}>
          {shown.sortOptions.map((o) => (
            <option key={o.key} value={o.key}>
              {o.label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="staff-sort-dir"
          aria-label={s.sortDirection === "asc" ? "Ascending" : "Descending"}
          title={s.sortDirection === "asc" ? "Ascending" : "Descending"}
          onClick={() => StaffSortActions.sortBy(s.sortKey)}
        >
          {s.sortDirection === "asc" ? "↑" : "↓"}
        </button>
        {shown.columnChoices.map((c) => (
          <label key={c}>
            <input type="checkbox" checked={s.visibleColumns[c]} onChange={(e) => StaffColumns.set(c, e.target.checked)} />{" "}
            {c === "email" ? "Email" : c === "totalProfit" ? "Total Profit (30d)" : "Address"}
          </label>
        ))}
        <ExportMenu shopId={shopId} />
        {mayAdd ? <Button onClick={() => (setAdding(true), setSelected(null))}>Add Staff</Button> : null}
      </header>
      <div className="rights-body">
        <ul className="rights-list">
          {page && !page.isFetching && rows.length === 0 ? <li>Try another filter or search query</li> : null}
          {rows.map((r) => (
            <li key={r.id}>
              <button type="button" aria-current={r.id === selected || undefined} onClick={() => (setSelected(r.id), setAdding(false))}>
                {r.fullName} · {r.roleName ?? ""} {r.isActive ? "" : "· Suspended"}
                {s.visibleColumns.email && r.email ? ` · ${r.email}` : ""}
                {shown.columns.totalProfit ? ` · ${StaffListHelpers.profit(r)}` : ""}
                {s.visibleColumns.address && r.address ? ` · ${r.address}` : ""}
              </button>
            </li>
          ))}
          {page?.hasMore ? (
            <li>
              <Button variant="secondary" busy={page.isFetching} onClick={() => void StaffListLoads.load(shopId, "more")}>
                Show more
              </Button>
            </li>
          ) : null}
        </ul>
        {adding ? <InvitePanel shopId={shopId} /> : row ? <MemberPanel shopId={shopId} row={row} /> : null}
      </div>
    </main>
  );
}
