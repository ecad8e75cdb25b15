import { audioFormatBadge, type BadgeColour } from "./listModel";

const COLOURS: Record<BadgeColour, string> = {
  emerald: "border-emerald-500/40 bg-emerald-500/15 text-emerald-300",
  blue: "border-blue-500/40 bg-blue-500/15 text-blue-300",
  purple: "border-purple-500/40 bg-purple-500/15 text-purple-300",
  cyan: "border-cyan-500/40 bg-cyan-500/15 text-cyan-300",
  teal: "border-teal-500/40 bg-teal-500/15 text-teal-300",
  grey: "border-border bg-muted text-muted-foreground",
};
const SIZES = { sm: "px-1.5 py-0.5 text-[10px]", md: "px-2 py-0.5 text-xs", lg: "px-2.5 py-1 text-sm" };

export function AudioFormatBadge({ filepath, size = "md", showIcon = true }: { filepath?: string | null; size?: "sm" | "md" | "lg"; showIcon?: boolean }) {
  const badge = audioFormatBadge(filepath);
  if (!badge) return null;
  return (
    <span className={`inline-flex items-center gap-1 rounded border font-medium ${COLOURS[badge.colour]} ${SIZES[size]}`} title={badge.tooltip} data-format-badge>
      {showIcon && (
        <svg aria-hidden="true" viewBox="0 0 24 24" className="h-3 w-3 fill-none stroke-current" strokeWidth="2">
          {badge.trm ? <path d="M6 2h8l4 4v16H6zM10 12v5m4-7v7" /> : <path d="M9 18V5l10-2v13M9 18a3 3 0 1 1-3-3 3 3 0 0 1 3 3zm10-2a3 3 0 1 1-3-3 3 3 0 0 1 3 3z" />}
        </svg>
      )}
      {badge.label}
    </span>
  );
}
