// The cloud service and the desktop updater, as far as the interface's notices use them.
import { invoke } from "./transport";

export const merrowGetApiKey = () => invoke<string | null>("merrow_get_api_key");
export const merrowGetStatus = () => invoke<{ isPlatformSuperAdmin?: boolean } & Record<string, unknown>>("merrow_get_status");
/** The cloud sync and cost diagnostics the core reads from the local database. */
export const merrowGetSyncDiagnostics = () => invoke<unknown>("merrow_get_sync_diagnostics");
export const merrowOpenBrowser = (url: string) => invoke<void>("merrow_open_browser", { url });

export interface DesktopUpdateInfo {
  currentVersion?: string;
  latestVersion?: string;
  latestTag?: string;
  publishedAt?: string | null;
  htmlUrl?: string | null;
  assetId?: number | string | null;
  assetName?: string | null;
  downloadUrl?: string | null;
}

export const checkDesktopUpdate = () => invoke<DesktopUpdateInfo | null>("check_desktop_update");
export const downloadAndApplyDesktopUpdate = (downloadUrl: string, version: string, assetName: string) =>
  invoke<void>("download_and_apply_desktop_update", { downloadUrl, version, assetName });
