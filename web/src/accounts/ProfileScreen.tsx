// The signed-in person's profile (the account menu's "Profile"): a header with the picture, the personal
// fields behind "Edit", the account's age, and the way to handovers and deleting the account.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { LeaveGuard, useLeaveGuardStore } from "../app/leaveGuard";
import { StartupActions } from "../app/startupStore";
import { useShopStore } from "../identity/shopStore";
import type { Row } from "../native/bridge";
import { log } from "../log";
import { MediaDescriptors } from "../media/descriptors";
import { UnifiedImage } from "../media/UnifiedImage";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { PfpOrLogoUploads } from "../uploads";
import { ProfileRepo } from "./profileRepo";
import { formOfRow, profileSchema, PROFILE_TEXTS, ProfileText, sameForm, savedFields, type ProfileForm } from "./profileRules";
import { EditProfileStoreActions, useEditProfileStore } from "./profileStore";
import "./accounts.css";

const PICTURE_TYPES = "image/jpeg,image/png,image/webp";
const LEAVE_QUESTION = "You have unsaved changes. Leave without saving?";

function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="profile-row">
      <span className="profile-label">{label}</span>
      <span className={value ? "profile-value" : "profile-muted"}>{value || PROFILE_TEXTS.notSet}</span>
    </div>
  );
}

function Field({ label, error, children }: { label: string; error?: string; children: ReactNode }) {
  return (
    <label className="profile-field">
      <span className="profile-label">{label}</span>
      {children}
      {error ? <span className="profile-error">{error}</span> : null}
    </label>
  );
}

export function ProfileScreen({ onOpen }: { onOpen?: (section: string) => void }) {
  const userId = useAuthStore((s) => s.session?.user.id || null);
  const shopId = useShopStore((s) => s.shopId);
  const { isEditMode, isSaving, profileUser, logoPreview } = useEditProfileStore();
  const leaving = useLeaveGuardStore((s) => s.pending !== null);
  const [form, setForm] = useState<ProfileForm>(() => formOfRow(null));
  const [baseline, setBaseline] = useState<ProfileForm>(() => formOfRow(null));
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!userId) return;
    let current = true;
    EditProfileStoreActions.setLoading(true);
    ProfileRepo.fetchUser(userId).then(
      (row) => {
        if (!current || useAuthStore.getState().session?.user.id !== userId) return;
        EditProfileStoreActions.setProfileUser(row);
      },
      (e) => log.error("ProfileScreen.fetchUser", e),
    ).finally(() => current && EditProfileStoreActions.setLoading(false));
    return () => {
      current = false;
    };
  }, [userId]);

  const errors = isEditMode ? profileSchema.validate(form) : {};
  const changed = !sameForm(form, baseline);
  const dirty = isEditMode && changed;

  useEffect(() => {
    if (!dirty) return;
    const ask = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = LEAVE_QUESTION;
    };
    window.addEventListener("beforeunload", ask);
    LeaveGuard.hold();
    return () => {
      window.removeEventListener("beforeunload", ask);
      LeaveGuard.release();
    };
  }, [dirty]);
  // The form lives in this screen: once it is left, edit mode ends with it, or a return would find the
  // form open and empty.
  useEffect(() => () => EditProfileStoreActions.exitEditMode(), []);

  if (!profileUser) {
    return (
      <main className="screen profile-screen" data-page="Profile">
        <h1>Profile</h1>
        <p className="profile-muted" aria-busy="true">…</p>
      </main>
    );
  }

  const edit = () => {
    const f = formOfRow(profileUser);
    setForm(f);
    setBaseline(f);
    EditProfileStoreActions.enterEditMode();
  };
  const cancel = () => EditProfileStoreActions.exitEditMode();
  const save = async () => {
    if (!userId) return;
    EditProfileStoreActions.setSaving(true);
    try {
      const fields = savedFields(form);
      await ProfileRepo.save(userId, shopId, fields);
      EditProfileStoreActions.setProfileUser({ ...profileUser, ...(fields as Row) });
      StartupActions.accountSaved(userId, { full_name: form.full_name, email: form.email });
      setBaseline(form);
      EditProfileStoreActions.exitEditMode();
      showToast(PROFILE_TEXTS.saved);
    } catch (e) {
      log.error("ProfileScreen.save", e);
      showToast(PROFILE_TEXTS.saveFailed, "error");
    } finally {
      EditProfileStoreActions.setSaving(false);
    }
  };
  const pickPicture = async (file: File | undefined) => {
    if (!file || !userId) return;
    const preview = URL.createObjectURL(file);
    useEditProfileStore.setState({ logoPreview: preview });
    try {
      const key = await PfpOrLogoUploads.uploadItemImage({ table: "users", id: userId, file });
      EditProfileStoreActions.setProfileUser({ ...useEditProfileStore.getState().profileUser, pfp_key: key });
      showToast(PROFILE_TEXTS.pictureSaved);
    } catch (e) {
      log.error("ProfileScreen.picture", e);
      showToast(PROFILE_TEXTS.pictureFailed, "error");
    } finally {
      useEditProfileStore.setState({ logoPreview: null });
      URL.revokeObjectURL(preview);
    }
  };

  const row = formOfRow(profileUser);
  const fullName = typeof profileUser.full_name === "string" ? profileUser.full_name : "";
  const pfp = MediaDescriptors.userPfp({ pfp_key: profileUser.pfp_key as string | null, variant: "small" });
  const joined = ProfileText.joined(profileUser.created_at);
  const set = (k: keyof ProfileForm) => (v: string | boolean) => setForm((f) => ({ ...f, [k]: v }));
  const canSave = isEditMode && Object.keys(errors).length === 0 && changed && !isSaving;

  return (
    <main className="screen profile-screen" data-page="Profile">
      <header className="profile-title">
        <h1>Profile</h1>
        {isEditMode ? null : <Button onClick={edit}>Edit</Button>}
      </header>
      <section className="profile-head">
        <button type="button" className="profile-picture" aria-label="Change picture" onClick={() => fileInput.current?.click()}>
          {pfp || logoPreview ? (
            <UnifiedImage descriptor={pfp} previewImagePath={logoPreview} alt="" />
          ) : (
            <span className="profile-initials">{ProfileText.initials(fullName)}</span>
          )}
        </button>
        <input ref={fileInput} type="file" accept={PICTURE_TYPES} hidden onChange={(e) => void pickPicture(e.target.files?.[0])} />
        <div>
          <strong className="profile-name">{fullName || "—"}</strong>
          <div className="profile-muted">{String(profileUser.email ?? "")}</div>
          <div className="profile-muted">Joined {joined}</div>
        </div>
      </section>

      <section className="profile-section">
        <h2>Personal</h2>
        {isEditMode ? (
          <>
            <Field label="Full name" error={errors.full_name}>
              <input value={form.full_name} placeholder="Your full name" onChange={(e) => set("full_name")(e.target.value)} />
            </Field>
            <Field label="Phone number" error={errors.phone_number}>
              <input value={form.phone_number} placeholder="+1 (555) 000-0000" onChange={(e) => set("phone_number")(e.target.value)} />
            </Field>
            <Field label="Address" error={errors.address}>
              <textarea rows={3} value={form.address} placeholder="Street, city, country" onChange={(e) => set("address")(e.target.value)} />
            </Field>
            {errors.email ? <p className="profile-error">{errors.email}</p> : null}
          </>
        ) : (
          <>
            <Row label="Full name" value={row.full_name} />
            <Row label="Phone number" value={row.phone_number} />
            <Row label="Address" value={row.address} />
          </>
        )}
        <label className="profile-switch">
          <input
            type="checkbox"
            role="switch"
            checked={isEditMode ? form.open_for_roles : row.open_for_roles}
            disabled={!isEditMode}
            onChange={(e) => set("open_for_roles")(e.target.checked)}
          />
          <span>
            Available for new roles
            <span className="profile-muted">
              {(isEditMode ? form.open_for_roles : row.open_for_roles) ? "Visible to opportunity matches" : "Hidden from recruiters"}
            </span>
          </span>
        </label>
      </section>

      <section className="profile-section">
        <h2>Account</h2>
        <Row label="Member since" value={joined} />
      </section>

      <section className="profile-section">
        <h2>Shops and account</h2>
        <button type="button" className="profile-link" onClick={() => onOpen?.("ownership")}>
          Handovers and deleting your account
        </button>
      </section>

      {leaving ? (
        <Dialog
          title="Unsaved changes"
          onDismiss={LeaveGuard.stay}
          actions={
            <>
              <Button variant="secondary" onClick={LeaveGuard.stay}>
                Stay
              </Button>
              <Button variant="danger" onClick={LeaveGuard.leave}>
                Leave
              </Button>
            </>
          }
        >
          <p>{LEAVE_QUESTION}</p>
        </Dialog>
      ) : null}

      {isEditMode ? (
        <footer className="profile-bar">
          <Button variant="secondary" onClick={cancel}>
            Cancel
          </Button>
          <Button disabled={!canSave} onClick={() => void save()}>
            {isSaving ? "Saving…" : "Save changes"}
          </Button>
        </footer>
      ) : null}
    </main>
  );
}
