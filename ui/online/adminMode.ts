// Admin mode: the stored switch, honoured only for accounts the cloud reports as platform
// administrators. Any failure on the way counts as not allowed.
import { getSetting, merrowGetApiKey, merrowGetStatus } from "../client";

const ADMIN_MODE_SETTING = "merrow.adminModeEnabled";

export async function loadAdminMode(): Promise<{ allowed: boolean; enabled: boolean }> {
  let enabled = false;
  try {
    const value = await getSetting(ADMIN_MODE_SETTING);
    enabled = value === "1" || value === "true";
  } catch {
    enabled = false;
  }
  try {
    const key = await merrowGetApiKey();
    if (!key) return { allowed: false, enabled };
    const status = await merrowGetStatus();
    return { allowed: status?.isPlatformSuperAdmin === true, enabled };
  } catch {
    return { allowed: false, enabled };
  }
}
