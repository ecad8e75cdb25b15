import { describe, expect, it } from "vitest";
import type { JobSnapshot } from "../client";
import { FINISHED_BODY, isMainWindow, jobNotification } from "./jobNotifier";
import { acceptOffer, canUpdateInPlace, progressText } from "./updateOffer";

const job = (over: Partial<JobSnapshot> & { payload?: unknown }) =>
  ({ id: "j", kind: "peaks", status: "done", pct: 100, queuedAt: 1, startedAt: 1, endedAt: 2, ...over }) as JobSnapshot;

describe("job notifications", () => {
  const longError = "e".repeat(500);
  const cases = [
    { job: job({}), note: { title: "Waveform peaks ready", body: FINISHED_BODY } }, // every finished kind has the audio-prep body
    { job: job({ status: "failed", kind: "channelSplit", payload: { error: longError } }), note: { title: "Channel split failed", body: "e".repeat(200) } },
    { job: job({ status: "failed", kind: "mystery" }), note: { title: "mystery failed", body: "See logs for details." } }, // unknown kinds as themselves
    { job: job({ kind: "" }), note: { title: "Background job ready", body: FINISHED_BODY } },
    { job: job({ status: "running" }), note: null },
    { job: job({ status: "cancelled" }), note: null }, // only done and failed notify
  ];
  for (const c of cases) it(`${c.job.kind}/${c.job.status}`, () => expect(jobNotification(c.job)).toEqual(c.note));

  it("a window that started on a transcript's route is not the main window", () => {
    expect(isMainWindow("/")).toBe(true);
    expect(isMainWindow("/zevuzoreduz")).toBe(true);
    expect(isMainWindow("/zevuzoreduz/t1")).toBe(false);
  });
});

describe("update banner", () => {
  it("a dismissed version stays hidden, a newer one shows", () => {
    expect(acceptOffer({ latestVersion: "2.4.0" }, "2.4.0")).toBeNull();
    expect(acceptOffer({ latestVersion: "2.4.1" }, "2.4.0")).toEqual({ latestVersion: "2.4.1" });
    expect(acceptOffer({ latestTag: "v9" }, null)).toBeNull();
  });
  it("without an asset id it offers Download", () => {
    expect(canUpdateInPlace({ downloadUrl: "https://x/a.deb", assetName: "a.deb" })).toBe(false);
    expect(canUpdateInPlace({ downloadUrl: "https://x/a.deb", assetName: "a.deb", assetId: 7 })).toBe(true);
  });
  const lines = [
    { progress: { phase: "downloading", percent: 41.6 }, text: "Downloading… 42%" },
    { progress: { phase: "downloading" }, text: "Downloading…" },
    { progress: { phase: "applying" }, text: "Launching installer…" },
    { progress: { phase: "done" }, text: "Done" },
    { progress: { phase: "other" }, text: null },
  ];
  for (const c of lines) it(JSON.stringify(c.progress), () => expect(progressText(c.progress)).toBe(c.text));
});
