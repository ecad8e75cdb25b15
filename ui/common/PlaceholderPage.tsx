import type { ReactNode } from "react";

/** A page whose real content is not built yet, saying so plainly. */
export function PlaceholderPage({ title, missing, children }: { title: string; missing: string; children?: ReactNode }) {
  return (
    <section className="rounded-lg border border-border bg-card p-6 text-card-foreground" data-placeholder-page={title}>
      <h1 className="text-xl font-semibold">{title}</h1>
      <p className="mt-2 text-sm text-muted-foreground" data-testid="not-built">
        {missing}
      </p>
      {children}
    </section>
  );
}
