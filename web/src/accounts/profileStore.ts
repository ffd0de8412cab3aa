// The profile screen's state: edit mode, saving, the loaded row and a picture being uploaded.
import { create } from "zustand";
import type { Row } from "../native/bridge";
import { registerAccountReset } from "../state/resets";

export interface EditProfileState {
  isEditMode: boolean;
  isSaving: boolean;
  isLoadingUser: boolean;
  profileUser: Row | null;
  logoPreview: string | null;
}

export const EDIT_PROFILE_INITIAL_STATE: EditProfileState = {
  isEditMode: false, isSaving: false, isLoadingUser: false, profileUser: null, logoPreview: null,
};

export const useEditProfileStore = create<EditProfileState>(() => ({ ...EDIT_PROFILE_INITIAL_STATE }));
registerAccountReset(() => useEditProfileStore.setState({ ...EDIT_PROFILE_INITIAL_STATE }));

export const EditProfileStoreActions = {
  enterEditMode: () => useEditProfileStore.setState({ isEditMode: true }),
  exitEditMode: () => useEditProfileStore.setState({ isEditMode: false }),
  setSaving: (isSaving: boolean) => useEditProfileStore.setState({ isSaving }),
  setLoading: (isLoadingUser: boolean) => useEditProfileStore.setState({ isLoadingUser }),
  setProfileUser: (profileUser: Row | null) => useEditProfileStore.setState({ profileUser }),
};
