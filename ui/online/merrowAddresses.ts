// The cloud address switch's rules: which address is production, which is the local development
// server, where a switch goes from each, and what its notice says.
import { MERROW_LOCAL_URL, MERROW_PRODUCTION_URL } from "../config/merrowService";

/** Trimmed, without one trailing "/". */
export function normalizeMerrowAddress(url: string | null | undefined): string {
  const text = (url ?? "").trim();
  return text.endsWith("/") ? text.slice(0, -1) : text;
}

export const isProductionAddress = (url: string | null | undefined) => normalizeMerrowAddress(url) === normalizeMerrowAddress(MERROW_PRODUCTION_URL);

/** The local development address, also with the numeric loopback address for its host. */
export function isLocalAddress(url: string | null | undefined): boolean {
  const local = normalizeMerrowAddress(MERROW_LOCAL_URL);
  const numeric = local.replace("//localhost", "//127.0.0.1");
  return [local, numeric].includes(normalizeMerrowAddress(url));
}

/** What a switch stores: back to the default ("") from local, else the local development server. */
export const switchTargetFrom = (oldUrl: string) => (isLocalAddress(oldUrl) ? "" : MERROW_LOCAL_URL);

export interface SwitchToast {
  variant: "info" | "warn";
  message: string;
}

/** The notice after a switch from `oldUrl` that left the core at `newUrl`. */
export function switchToast(oldUrl: string, newUrl: string): SwitchToast {
  if (normalizeMerrowAddress(newUrl) === normalizeMerrowAddress(oldUrl)) return { variant: "warn", message: `API URL locked by MERROW_BASE_URL env var (${newUrl})` };
  return { variant: "info", message: `Merrow API → ${isProductionAddress(newUrl) ? MERROW_PRODUCTION_URL : MERROW_LOCAL_URL}` };
}

/** The local server's host and port, as the shortcut list names it. */
export const localServerHost = () => new URL(MERROW_LOCAL_URL).host;
