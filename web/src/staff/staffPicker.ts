// The shop's staff for the "All staff" filters of logs and lists: loaded once per page unless a
// refresh is asked for; on the desktop from the local database, in a browser from the server.
// Page thread only; reset on sign-out.
import { create } from "zustand";
import { log } from "../log";
import { isDesktop } from "../native/bridge";
import { registerStoreReset } from "../state/resets";
import { StaffApi } from "./rightsApi";
import { localStaffPicker } from "./rightsLocal";

export interface PickerMember {
  id: string;
  fullName: string;
  roleName: string;
}

interface PickerState {
  shopId: string | null;
  staffMap: Record<string, PickerMember>;
  staffIds: string[];
  isFetching: boolean;
  isRefreshing: boolean;
}

const INITIAL: PickerState = { shopId: null, staffMap: {}, staffIds: [], isFetching: false, isRefreshing: false };
export const useStaffStore = create<PickerState>(() => INITIAL);
registerStoreReset(() => useStaffStore.setState(INITIAL));

export const StaffPicker = {
  async load(shopId: string, refresh = false): Promise<void> {
    const s = useStaffStore.getState();
    if (s.isFetching || (!refresh && s.shopId === shopId && s.staffIds.length > 0)) return;
    useStaffStore.setState({ isFetching: true, isRefreshing: refresh });
    try {
      const people: PickerMember[] = isDesktop()
        ? await localStaffPicker(shopId)
        : (await StaffApi.all(shopId)).map((r) => ({ id: r.id, fullName: r.fullName, roleName: r.roleName ?? "" }));
      useStaffStore.setState({
        shopId,
        staffMap: Object.fromEntries(people.map((p) => [p.id, p])),
        staffIds: people.map((p) => p.id),
        isFetching: false,
        isRefreshing: false,
      });
    } catch (e) {
      log.warn("Loading the staff list", e);
      useStaffStore.setState({ isFetching: false, isRefreshing: false });
    }
  },
};
