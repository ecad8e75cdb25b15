// The cloud service and the desktop updater. Each wrapper sends one command and answers its reply;
// the status cache and the key's effect on it live with the cloud sync (ui/online).
import { invoke } from "./transport";

/** The account as the cloud service reports it; the interface reads the administrator flag. */
export type MerrowStatus = { isPlatformSuperAdmin?: unknown } & Record<string, unknown>;

/** The pairing exchange's answers, passed on as the core gives them. */
export type MerrowLinkResponse = Record<string, unknown>;
export type MerrowPollResponse = { status?: unknown; apiKey?: unknown } & Record<string, unknown>;

/** Local sync facts read from the database. */
export interface MerrowSyncDiagnostics {
  connected?: boolean;
  apiKeyLength?: number;
  baseUrl?: string;
  initialSyncMarker?: string | null;
  localTranscriptCount?: number;
  zevuzoreduzWithUsageEvents?: number;
  usageEventRows?: number;
  usageEventRowsWithCost?: number;
  replicateUsageRows?: number;
  replicateUsageRowsWithCost?: number;
  latestUsageEventAt?: string | null;
}

/** Asks the service for a pairing code; the core opens the device page itself. */
export const merrowLinkDevice = (deviceName?: string) => invoke<MerrowLinkResponse>("merrow_link_device", { deviceName: deviceName ?? null });
export const merrowPollLink = (pollUrl: string) => invoke<MerrowPollResponse>("merrow_poll_link", { pollUrl });
export const merrowStoreApiKey = (key: string) => invoke<void>("merrow_store_api_key", { key });
export const merrowGetApiKey = () => invoke<string | null>("merrow_get_api_key");
export const merrowClearApiKey = () => invoke<void>("merrow_clear_api_key");
/** Uncached; the navigation bar reads it through the status cache of ui/online. */
export const merrowGetStatus = () => invoke<MerrowStatus>("merrow_get_status");
export const merrowGetBilling = () => invoke<Record<string, unknown>>("merrow_get_billing");
export const merrowOpenBrowser = (url: string) => invoke<void>("merrow_open_browser", { url });
export const merrowGetBaseUrl = () => invoke<string>("merrow_get_base_url");
/** Stores an address override; "" returns to the default. */
export const merrowSetBaseUrl = (url: string) => invoke<void>("merrow_set_base_url", { url });
/** The handshake: the service's sync manifest. */
export const merrowRunInitialSync = () => invoke<unknown>("merrow_run_initial_sync");
/** Every local transcript in batches; the merged answer of the service. */
export const merrowPushLocalZevuzoreduz = () => invoke<unknown>("merrow_push_local_zevuzoreduz");
/** The cloud sync and cost diagnostics the core reads from the local database. */
export const merrowGetSyncDiagnostics = () => invoke<MerrowSyncDiagnostics>("merrow_get_sync_diagnostics");

export interface DesktopUpdateInfo {
  currentVersion?: string;
  latestVersion?: string;
  latestTag?: string;
  publishedAt?: string | null;
  htmlUrl?: string | null;
  assetId?: number | string | null;
  assetName?: string | null;
  downloadUrl?: string | null;
  /** Why the named installer cannot be installed from here (this build cannot check installers). */
  installUnavailableReason?: string | null;
}

export const checkDesktopUpdate = () => invoke<DesktopUpdateInfo | null>("check_desktop_update");
export const downloadAndApplyDesktopUpdate = (downloadUrl: string, version: string, assetName: string) =>
  invoke<void>("download_and_apply_desktop_update", { downloadUrl, version, assetName });
