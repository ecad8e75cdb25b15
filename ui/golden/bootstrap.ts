import { getGoldenLaunchConfig, isInsideShell, readTextFile } from "../client";
import { findGoldenRequest, type GoldenLookup } from "./request";

const browserLookup: GoldenLookup = {
  insideShell: isInsideShell,
  launchConfig: getGoldenLaunchConfig,
  readText: readTextFile,
  async fetchRequestFile() {
    const response = await fetch(`/golden-request.json?t=${Date.now()}`, { cache: "no-store" });
    return response.ok ? response.text() : null;
  },
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

/**
 * True when a golden run took over the window, false when the interface should render. The
 * headless recipe run itself is not built yet: a found request fails the boot, which the entry
 * module logs before rendering as usual.
 */
export async function bootstrapGoldenMode(lookup: GoldenLookup = browserLookup): Promise<boolean> {
  const request = await findGoldenRequest(lookup);
  if (!request) return false;
  throw new Error(`golden run for case ${request.caseId} requested, but headless golden runs are not built yet`);
}
