// The account page's dealings with the service: opening against production, loading the status
// and billing together, disconnecting and the billing page.
import { merrowGetBaseUrl, merrowGetBilling, merrowGetStatus, merrowOpenBrowser, merrowSetBaseUrl, type MerrowStatus } from "../client";
import type { MerrowBilling } from "./accountPlan";
import { setAdminModeAllowed } from "./adminMode";
import { isProductionAddress, normalizeMerrowAddress } from "./merrowAddresses";
import { clearMerrowApiKey, hasMerrowApiKey, isPlatformAdmin } from "./merrowStatus";
import { failureMessage } from "./syncLog";

export type AccountPage = { kind: "checking" } | { kind: "disconnected" } | { kind: "connected"; status: MerrowStatus } | { kind: "error"; message: string };

export interface AccountLoad {
  page: AccountPage;
  billing: MerrowBilling | null;
  usageError: string | null;
}


/**
 * Whether a key is stored, after moving a stored address override back to production: the page
 * always works against production unless MERROW_BASE_URL says otherwise.
 */
export async function openAccountAgainstProduction(): Promise<boolean> {
  const [hasKey, base] = await Promise.all([hasMerrowApiKey(), merrowGetBaseUrl()]);
  if (!isProductionAddress(base)) {
    await merrowSetBaseUrl("");
    await merrowGetBaseUrl();
  }
  return hasKey;
}

/**
 * Status and billing at once; a refused key is cleared (a clear that fails is the page's error,
 * not a claim that the device is disconnected), a failed billing read only noted.
 */
export async function loadMerrowAccount(): Promise<AccountLoad> {
  const billingRead = merrowGetBilling().then(
    (billing) => ({ billing: billing as MerrowBilling, usageError: null }),
    (error) => ({ billing: null, usageError: `Could not load usage (${failureMessage(error)})` }),
  );
  let page: AccountPage;
  try {
    const status = await merrowGetStatus();
    setAdminModeAllowed(isPlatformAdmin(status));
    page = { kind: "connected", status };
  } catch (error) {
    const message = failureMessage(error);
    const cleared = message === "unauthorized" ? await clearMerrowApiKey().then(() => null, failureMessage) : null;
    if (cleared !== null) page = { kind: "error", message: cleared };
    else page = message === "not_connected" || message === "unauthorized" ? { kind: "disconnected" } : { kind: "error", message };
  }
  return { page, ...(await billingRead) };
}

/** Forgets the device key; the sync marker stays. Rejects with the core's text when the key could not be forgotten. */
export async function disconnectMerrowDevice(): Promise<void> {
  setAdminModeAllowed(false);
  await clearMerrowApiKey();
}

export async function openBillingPage(billing: MerrowBilling | null): Promise<void> {
  if (typeof billing?.billingUrl === "string" && billing.billingUrl !== "") return merrowOpenBrowser(billing.billingUrl);
  const base = await merrowGetBaseUrl();
  return merrowOpenBrowser(`${normalizeMerrowAddress(base)}/dashboard/settings/billing`);
}
