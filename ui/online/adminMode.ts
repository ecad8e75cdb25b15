// Admin mode: the user's stored switch, honoured only while the cloud reports the account as a
// platform administrator. `allowed` comes from the cloud, `enabled` from the switch; admin mode is
// in effect only while both hold. A switch stored on is taken up only by a load after the account
// was allowed, so a restart never turns it on before the cloud has answered.
import { getSetting, merrowGetStatus, saveSetting } from "../client";
import { hasMerrowApiKey, isPlatformAdmin } from "./merrowStatus";
import { createObservable } from "./observable";

const ADMIN_MODE_SETTING = "merrow.adminModeEnabled";

export interface AdminModeState {
  allowed: boolean;
  enabled: boolean;
}

const adminMode = createObservable<AdminModeState>({ allowed: false, enabled: false });

export const getAdminModeState = adminMode.get;
export const subscribeAdminMode = adminMode.subscribe;
export const isAdminModeOn = (state: AdminModeState) => state.allowed && state.enabled;

/** Reads the stored switch; it counts only when the account is already allowed. */
export async function loadAdminModeSetting(): Promise<void> {
  try {
    const value = await getSetting(ADMIN_MODE_SETTING);
    const stored = value === "1" || value === "true";
    adminMode.set({ enabled: getAdminModeState().allowed && stored });
  } catch {
    // the switch stays as it was
  }
}

export function setAdminModeAllowed(allowed: boolean): void {
  const isAllowed = allowed === true;
  adminMode.set({ allowed: isAllowed, enabled: isAllowed && getAdminModeState().enabled });
}

/** Stores the user's switch at once; it takes effect only while the account is allowed. */
export function setAdminModeEnabled(enabled: boolean): void {
  const next = enabled === true && getAdminModeState().allowed;
  adminMode.set({ enabled: next });
  saveSetting(ADMIN_MODE_SETTING, next ? "1" : "0").catch(() => {});
}

/**
 * The pages' refresh: the stored switch, then whether the account is allowed, from an uncached
 * status read when a key is stored. Any failure counts as not allowed.
 */
export async function reloadAdminMode(): Promise<void> {
  await loadAdminModeSetting();
  let allowed = false;
  try {
    allowed = (await hasMerrowApiKey()) && isPlatformAdmin(await merrowGetStatus());
  } catch {
    allowed = false;
  }
  setAdminModeAllowed(allowed);
}
