import { describe, expect, it } from "vitest";
import { formatPlanTime, planCard, workspaceName } from "./accountPlan";

describe("the plan card", () => {
  it.each([
    [undefined, "0 hr"],
    [null, "0 hr"],
    [Number.NaN, "0 hr"],
    [0, "0 hr"],
    [-30, "0 hr"],
    [90, "1.5 min"], // below 0.1 hours: minutes, one decimal
    [359, "6.0 min"],
    [360, "0.10 hr"], // from 0.1 hours: hours, two decimals
    [5400, "1.50 hr"],
    ["7200", "2.00 hr"],
  ])("%j seconds read %j", (seconds, text) => {
    expect(formatPlanTime(seconds)).toBe(text);
  });

  it("shows the included time with its share, what remains and the pending overage", () => {
    const card = planCard({
      planDisplayName: "Pro",
      hasActiveSubscription: true,
      subscriptionIncludedHours: 10,
      subscriptionSecondsUsed: 9000,
      subscriptionSecondsRemaining: 27000,
      unbilledOverageSeconds: 120,
      audioHourOverageRateAud: 4.5,
    });
    expect(card).toEqual({
      plan: "Pro",
      included: { label: "Included audio this period (2.50 hr / 10.00 hr)", fraction: 0.25, percent: 25 },
      remaining: "7.50 hr remaining this billing period",
      overage: "2.0 min",
      rateLine: "Extra hours beyond your plan: A$4.5/audio hour, billed weekly",
    });
  });

  it("caps the bar at full, counts nothing for no included time, and shows no subscription rows without one", () => {
    expect(planCard({ hasActiveSubscription: true, subscriptionIncludedHours: 1, subscriptionSecondsUsed: 7200 }).included).toMatchObject({ fraction: 1, percent: 100 });
    expect(planCard({ hasActiveSubscription: true, subscriptionIncludedHours: 0, subscriptionSecondsUsed: 60 }).included).toMatchObject({ fraction: 0, percent: 0 });
    expect(planCard({ hasActiveSubscription: false, subscriptionIncludedHours: 1, subscriptionSecondsRemaining: 60 })).toMatchObject({ included: null, remaining: null, overage: null });
  });

  it("names the billing organisation as the workspace before the status's team", () => {
    expect(workspaceName({ orgName: "Court Reporters Pty" }, { teamName: "Team A" })).toBe("Court Reporters Pty");
    expect(workspaceName({ orgName: "" }, { teamName: "Team A" })).toBe("Team A");
    expect(workspaceName(null, {})).toBe("");
  });
});
