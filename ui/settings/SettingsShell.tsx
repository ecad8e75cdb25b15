// The settings area's frame: the side navigation, then the page's heading, subtitle and content.
import type { ReactNode } from "react";
import { Link, useLocation } from "react-router";
import { SETTINGS_NAV_ITEMS } from "./settingsNav";

export function SettingsShell({ title, subtitle, children }: { title: string; subtitle: string; children: ReactNode }) {
  const { pathname } = useLocation();
  return (
    <div className="grid gap-6 md:grid-cols-[220px_1fr]" data-settings-shell>
      <aside className="md:border-r md:border-border md:pr-4">
        <h2 className="mb-2 text-sm font-semibold tracking-wide text-muted-foreground uppercase">Settings</h2>
        <nav className="flex flex-col gap-1" aria-label="Settings">
          {SETTINGS_NAV_ITEMS.map((item) => {
            const active = pathname === item.path;
            return (
              <Link
                key={item.path}
                to={item.path}
                aria-current={active ? "page" : undefined}
                className={`rounded-md px-3 py-1.5 text-sm ${active ? "bg-muted font-medium text-foreground" : "text-muted-foreground hover:bg-muted/50 hover:text-foreground"}`}
              >
                {item.label}
              </Link>
            );
          })}
        </nav>
      </aside>
      <section className="min-w-0">
        <h1 className="text-2xl font-semibold">{title}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{subtitle}</p>
        <div className="mt-6 space-y-6">{children}</div>
      </section>
    </div>
  );
}

/** One titled block of a settings page. */
export function SettingsSection({ title, note, children }: { title: string; note?: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-border bg-card p-5 text-card-foreground" aria-label={title}>
      <h2 className="text-base font-semibold">{title}</h2>
      {note && <p className="mt-1 text-sm text-muted-foreground">{note}</p>}
      <div className="mt-4 space-y-4">{children}</div>
    </section>
  );
}

export const inputClass = "w-full rounded-md border border-border bg-background px-3 py-2 text-sm";
export const buttonClass = "rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted disabled:opacity-50";
export const primaryButtonClass = "rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground hover:opacity-90 disabled:opacity-50";

/** A labelled field with an optional help line under it. */
export function Field({ label, help, children }: { label: string; help?: string; children: ReactNode }) {
  return (
    <label className="block">
      <span className="mb-1 block text-sm font-medium">{label}</span>
      {children}
      {help && <span className="mt-1 block text-xs text-muted-foreground">{help}</span>}
    </label>
  );
}

/** A check box with its label and a description line. */
export function CheckField({ label, description, checked, onChange }: { label: string; description: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="flex items-start gap-3">
      <input type="checkbox" className="mt-1" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>
        <span className="block text-sm font-medium">{label}</span>
        <span className="block text-xs text-muted-foreground">{description}</span>
      </span>
    </label>
  );
}
