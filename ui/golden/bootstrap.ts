import {
  closeWindow,
  getGoldenLaunchConfig,
  getReplicateConfigStatus,
  getUserSettings,
  isInsideShell,
  processAudioFiles,
  readTextFile,
  updateUserSettings,
  writeTextFile,
} from "../client";
import { LOCAL_KEYS, writeStored } from "../common/storage";
import { type GoldenRunDeps, runGolden } from "./goldenRun";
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

const shellRun: GoldenRunDeps = {
  getUserSettings,
  updateUserSettings,
  processAudioFiles,
  // the runner and its steps load only when a run was asked for
  runRecipe: async (request, input) => (await import("../../pipeline/ts/runner/recipeRunner")).runRecipeCore(request, input),
  writeTextFile,
  now: () => new Date(),
};

async function logReplicateStatus() {
  try {
    const status = await getReplicateConfigStatus();
    console.info(`[golden] Replicate token configured=${status?.configured === true} source=${status?.source ?? "unknown"}`);
    if (status?.configured !== true) console.error("[golden] No Replicate token — set REPLICATE_API_TOKEN in apps/desktop/.env or in Settings");
  } catch (error) {
    console.warn("[golden] Could not verify Replicate config", error);
  }
}

/**
 * True when a golden run was found and carried out (the window is being closed), false when the
 * interface should render; rejects when the run failed, and the window then stays for the
 * application.
 */
export async function bootstrapGoldenMode(lookup: GoldenLookup = browserLookup, run: GoldenRunDeps = shellRun): Promise<boolean> {
  const request = await findGoldenRequest(lookup);
  if (!request) return false;
  // the run stays on this thread, and so do later runs of this profile
  writeStored("local", LOCAL_KEYS.recipeWorker, "0");
  await logReplicateStatus();
  console.info("[golden] Starting fixture", request.caseId, request.runId);
  await runGolden(request, run);
  console.info("[golden] Complete");
  await closeWindow().catch(() => undefined);
  return true;
}
