// The navigation bar's cloud duties: the first sync request when it is shown, the five-minute
// forced sync while it stays, and the administrator check on every route change.
import { useEffect } from "react";
import { isInsideShell, merrowGetBaseUrl, merrowOpenBrowser } from "../client";
import { isEditorRoute } from "../common/routePaths";
import { loadAdminModeSetting, setAdminModeAllowed } from "./adminMode";
import { cancelScheduledMerrowSync, runMerrowSync, scheduleMerrowSync } from "./merrowSync";
import { hasMerrowApiKey, isPlatformAdmin, peekMerrowStatusCache, refreshMerrowStatusInBackground } from "./merrowStatus";
import { describeValue } from "./syncLog";

export const FIRST_SYNC_DELAY_MS = 3000;
export const PERIODIC_SYNC_MS = 300_000;

/**
 * Whether the account may use admin mode, for the route just opened: not without a key; a valid
 * cached status answers at once, and outside the editor (or with nothing cached) a background
 * refresh follows. Any failure counts as not allowed.
 */
export async function checkAdminOnRoute(pathname: string, allow: (allowed: boolean) => void): Promise<void> {
  try {
    if (!(await hasMerrowApiKey())) {
      allow(false);
      return;
    }
    const cached = peekMerrowStatusCache();
    if (cached) allow(isPlatformAdmin(cached));
    if (cached && isEditorRoute(pathname)) return;
    refreshMerrowStatusInBackground((_status, isAdmin) => allow(isAdmin));
  } catch {
    allow(false);
  }
}

export function useNavbarCloudDuties(pathname: string): void {
  useEffect(() => {
    if (!isInsideShell()) return;
    let shown = true;
    void loadAdminModeSetting();
    scheduleMerrowSync({ debounceMs: FIRST_SYNC_DELAY_MS, force: false });
    const period = setInterval(() => {
      runMerrowSync(true).catch((error) => {
        if (shown) console.warn(`[Navbar] periodic Merrow sync failed | ${describeValue(error)}`);
      });
    }, PERIODIC_SYNC_MS);
    return () => {
      shown = false;
      cancelScheduledMerrowSync();
      clearInterval(period);
    };
  }, []);

  useEffect(() => {
    if (!isInsideShell()) return;
    let current = true;
    void checkAdminOnRoute(pathname, (allowed) => current && setAdminModeAllowed(allowed));
    return () => {
      current = false;
    };
  }, [pathname]);
}

/** The cloud service's admin pages, in the desktop browser. */
export async function openMerrowAdmin(): Promise<void> {
  try {
    const base = await merrowGetBaseUrl();
    await merrowOpenBrowser(`${base.replace(/\/+$/, "")}/admin`);
  } catch (error) {
    console.warn(`[Navbar] could not open the admin pages | ${describeValue(error)}`);
  }
}
