// The account page: whether this device is linked to the cloud service, the pairing that links
// it, the workspace and plan of a linked account, and disconnecting.
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import { MERROW_PRODUCTION_URL, MERROW_SITE_NAME } from "../config/merrowService";
import { type MerrowBilling, planCard, workspaceName } from "../online/accountPlan";
import { type AccountPage, disconnectMerrowDevice, loadMerrowAccount, openAccountAgainstProduction, openBillingPage } from "../online/merrowAccount";
import { failureMessage } from "../online/syncLog";
import { useMerrowDeviceLink } from "../online/useMerrowDeviceLink";
import { buttonClass, primaryButtonClass, SettingsSection, SettingsShell } from "./SettingsShell";

const COPIED_MS = 2000;

function Badge({ tone, children }: { tone: "grey" | "amber" | "green"; children: ReactNode }) {
  const colours = { grey: "bg-muted text-muted-foreground", amber: "bg-amber-500/20 text-amber-300", green: "bg-emerald-500/20 text-emerald-300" }[tone];
  return <span className={`ml-2 rounded-full px-2 py-0.5 text-xs font-medium ${colours}`}>{children}</span>;
}

function Spinner({ small = false }: { small?: boolean }) {
  const size = small ? "h-3 w-3 border-2" : "h-5 w-5 border-2";
  return <span className={`inline-block animate-spin rounded-full border-sky-400 border-t-transparent ${size}`} aria-hidden="true" />;
}

function SiteLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a href={href} target="_blank" rel="noreferrer" className="text-sky-400 hover:underline">
      {children}
    </a>
  );
}

function CodeDisplay({ code }: { code: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    void navigator.clipboard?.writeText(code).then(() => {
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    });
  };
  return (
    <button type="button" title="Click to copy" onClick={copy} className="group relative my-3 rounded-md border border-border bg-background px-4 py-2 font-mono text-2xl tracking-widest" data-link-code>
      {code}
      <span className={`ml-3 align-middle font-sans text-xs text-muted-foreground ${copied ? "" : "opacity-0 group-hover:opacity-100"}`}>{copied ? "Copied!" : "Copy"}</span>
    </button>
  );
}

const expiryTime = (expiresAt: string) => new Date(expiresAt).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });

function PlanCardView({ billing }: { billing: MerrowBilling }) {
  const card = planCard(billing);
  return (
    <div className="space-y-3 rounded-md border border-border p-4" data-plan-card>
      <p>
        <span className="text-muted-foreground">Plan</span> <span className="font-medium">{card.plan}</span>
      </p>
      {card.included && (
        <div>
          <div className="flex justify-between text-sm">
            <span data-plan-included>{card.included.label}</span>
            <span>{card.included.percent}%</span>
          </div>
          <div className="mt-1 h-2 rounded-full bg-muted">
            <div className="h-2 rounded-full bg-sky-500" style={{ width: `${card.included.fraction * 100}%` }} />
          </div>
        </div>
      )}
      {card.remaining && (
        <p className="text-sm" data-plan-remaining>
          {card.remaining}
        </p>
      )}
      {card.overage && (
        <p className="text-sm" data-plan-overage>
          <span className="text-muted-foreground">Pending overage</span> {card.overage}
        </p>
      )}
      <p className="text-xs text-muted-foreground">{card.rateLine}</p>
      <button type="button" className={buttonClass} onClick={() => void openBillingPage(billing).catch(() => {})}>
        Manage billing
      </button>
    </div>
  );
}

export default function SettingsAccount() {
  const [page, setPage] = useState<AccountPage>({ kind: "checking" });
  const [billing, setBilling] = useState<MerrowBilling | null>(null);
  const [loadingPlan, setLoadingPlan] = useState(false);
  const [usageError, setUsageError] = useState<string | null>(null);

  const loadAccount = useCallback(async () => {
    setLoadingPlan(true);
    setUsageError(null);
    const loaded = await loadMerrowAccount();
    setBilling(loaded.billing);
    setUsageError(loaded.usageError);
    setPage(loaded.page);
    setLoadingPlan(false);
  }, []);

  const { linkState, startLinking, cancelLinking } = useMerrowDeviceLink({ onConnected: loadAccount });

  useEffect(() => {
    openAccountAgainstProduction().then(
      (hasKey) => (hasKey ? loadAccount() : setPage({ kind: "disconnected" })),
      (error) => setPage({ kind: "error", message: failureMessage(error) }),
    );
  }, [loadAccount]);

  async function disconnect() {
    cancelLinking();
    const failed = await disconnectMerrowDevice().then(() => null, failureMessage);
    setBilling(null);
    setUsageError(null);
    setPage(failed === null ? { kind: "disconnected" } : { kind: "error", message: failed });
  }

  const linking = linkState.kind === "linking" ? linkState : null;
  const linkError = linkState.kind === "error" ? linkState.message : null;
  const pageError = page.kind === "error" ? page.message : null;
  const status = page.kind === "connected" ? page.status : null;
  const workspace = status ? workspaceName(billing, status) : "";
  const members = status?.memberCount ?? null;

  return (
    <SettingsShell title="Account" subtitle={`Connect this desktop app to your production ${MERROW_SITE_NAME} account to sync transcripts.`}>
      <SettingsSection title="Merrow">
        {(page.kind === "checking" || linkState.kind === "starting") && (
          <p className="flex items-center gap-2" data-account-state="checking">
            <Spinner /> Checking connection…
          </p>
        )}

        {page.kind === "disconnected" && !linking && !linkError && linkState.kind !== "starting" && (
          <div data-account-state="disconnected">
            <h3 className="font-semibold">
              Not connected to Merrow<Badge tone="grey">Offline</Badge>
            </h3>
            <p className="mt-1 text-sm text-muted-foreground">
              Link this device to sync projects and transcripts with <SiteLink href={MERROW_PRODUCTION_URL}>{MERROW_SITE_NAME}</SiteLink>.
            </p>
            <button type="button" className={`${primaryButtonClass} mt-3`} onClick={() => void startLinking()}>
              Connect Account
            </button>
          </div>
        )}

        {linking && (
          <div data-account-state="linking">
            <h3 className="font-semibold">
              Approve in your browser<Badge tone="amber">Waiting</Badge>
            </h3>
            <p className="mt-1 text-sm">
              Your browser has been opened to {MERROW_SITE_NAME}. Log in or create an account — the device code is already filled in for you. Once you confirm, this window connects
              automatically.
            </p>
            <details className="mt-3 text-sm">
              <summary className="cursor-pointer text-muted-foreground">Browser didn&apos;t open? Enter this code manually</summary>
              <CodeDisplay code={linking.code} />
              <p>
                Go to <SiteLink href={`${MERROW_PRODUCTION_URL}/settings/devices`}>{`${MERROW_PRODUCTION_URL}/settings/devices`}</SiteLink> and enter the code above. Expires{" "}
                {expiryTime(linking.expiresAt)}.
              </p>
            </details>
            <p className="mt-3 flex items-center gap-2 text-xs text-muted-foreground">
              <Spinner small /> Waiting for approval…
              <button type="button" className="text-sky-400 hover:underline" onClick={cancelLinking}>
                Cancel
              </button>
            </p>
          </div>
        )}

        {status && !linking && (
          <div className="space-y-4" data-account-state="connected">
            <div>
              <h3 className="font-semibold">
                Connected to Merrow<Badge tone="green">Connected</Badge>
              </h3>
              <p className="mt-1 text-sm text-muted-foreground">This device is linked to your {MERROW_SITE_NAME} account.</p>
            </div>
            {(workspace !== "" || members !== null) && (
              <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 rounded-md border border-border p-4 text-sm" data-account-workspace>
                {workspace !== "" && (
                  <>
                    <dt className="text-muted-foreground">Workspace</dt>
                    <dd>{workspace}</dd>
                  </>
                )}
                {members !== null && (
                  <>
                    <dt className="text-muted-foreground">Team members</dt>
                    <dd>{String(members)}</dd>
                  </>
                )}
              </dl>
            )}
            {loadingPlan ? (
              <p className="text-sm text-muted-foreground">Loading plan and usage…</p>
            ) : usageError ? (
              <p className="text-sm text-amber-300" data-usage-error>
                {usageError}
              </p>
            ) : (
              billing && <PlanCardView billing={billing} />
            )}
            <button type="button" className="text-sm text-red-400 hover:underline" onClick={() => void disconnect()}>
              Disconnect this device
            </button>
          </div>
        )}

        {(linkError || pageError) && (
          <div data-account-state="error">
            <h3 className="font-semibold">Something went wrong</h3>
            <p className="mt-1 text-sm text-red-300">{linkError ?? pageError}</p>
            <button type="button" className={`${buttonClass} mt-3`} onClick={() => (linkError ? void startLinking() : setPage({ kind: "disconnected" }))}>
              Try again
            </button>
          </div>
        )}
      </SettingsSection>
    </SettingsShell>
  );
}
