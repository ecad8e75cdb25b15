// The account page's plan card, read from the service's billing answer: the plan, the included
// time used this period, what remains, pending overage and the overage rate.

/** The billing answer's members the card reads. */
export interface MerrowBilling {
  orgName?: unknown;
  planDisplayName?: unknown;
  hasActiveSubscription?: unknown;
  subscriptionIncludedHours?: unknown;
  subscriptionSecondsUsed?: unknown;
  subscriptionSecondsRemaining?: unknown;
  stripeCurrentPeriodEnd?: unknown;
  unbilledOverageSeconds?: unknown;
  audioHourOverageRateAud?: unknown;
  billingUrl?: unknown;
}

const present = (value: unknown) => value !== undefined && value !== null;
const numberOf = (value: unknown) => (typeof value === "number" ? value : Number(value));

/** "0 hr" for nothing; minutes with one decimal below 0.1 hours; else hours with two decimals. */
export function formatPlanTime(seconds: unknown): string {
  const value = present(seconds) ? numberOf(seconds) : Number.NaN;
  if (!Number.isFinite(value) || value <= 0) return "0 hr";
  const hours = value / 3600;
  if (hours < 0.1) return `${(value / 60).toFixed(1)} min`;
  return `${hours.toFixed(2)} hr`;
}

export interface PlanCard {
  plan: string;
  included: { label: string; fraction: number; percent: number } | null;
  remaining: string | null;
  overage: string | null;
  rateLine: string;
}

export function planCard(billing: MerrowBilling): PlanCard {
  const active = billing.hasActiveSubscription === true;
  let included: PlanCard["included"] = null;
  if (active && present(billing.subscriptionIncludedHours)) {
    const used = numberOf(billing.subscriptionSecondsUsed ?? 0);
    const total = numberOf(billing.subscriptionIncludedHours) * 3600;
    const fraction = total > 0 && Number.isFinite(used) ? Math.min(1, Math.max(0, used / total)) : 0;
    included = {
      label: `Included audio this period (${formatPlanTime(used)} / ${formatPlanTime(total)})`,
      fraction,
      percent: Math.round(fraction * 100),
    };
  }
  let remaining: string | null = null;
  if (active && present(billing.subscriptionSecondsRemaining)) {
    const renews = typeof billing.stripeCurrentPeriodEnd === "string" && billing.stripeCurrentPeriodEnd !== "" ? ` · renews ${new Date(billing.stripeCurrentPeriodEnd).toLocaleDateString()}` : "";
    remaining = `${formatPlanTime(billing.subscriptionSecondsRemaining)} remaining this billing period${renews}`;
  }
  const overageSeconds = numberOf(billing.unbilledOverageSeconds);
  return {
    plan: typeof billing.planDisplayName === "string" ? billing.planDisplayName : "",
    included,
    remaining,
    overage: overageSeconds > 0 ? formatPlanTime(overageSeconds) : null,
    rateLine: `Extra hours beyond your plan: A$${present(billing.audioHourOverageRateAud) ? String(billing.audioHourOverageRateAud) : ""}/audio hour, billed weekly`,
  };
}

/** The workspace: the billing answer's organisation, else the status's team name. */
export function workspaceName(billing: MerrowBilling | null, status: Record<string, unknown>): string {
  if (typeof billing?.orgName === "string" && billing.orgName !== "") return billing.orgName;
  return typeof status.teamName === "string" ? status.teamName : "";
}
