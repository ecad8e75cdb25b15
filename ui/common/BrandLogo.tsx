const SIZES = {
  tiny: { fontSize: "1rem", letterSpacing: "0.16em" },
  default: { fontSize: "2.25rem", letterSpacing: "0.2em" },
  large: { fontSize: "3.75rem", letterSpacing: "0.22em" },
  superlarge: { fontSize: "6rem", letterSpacing: "0.24em" },
} as const;

// Court colours of the strip under the name, as shares of its width.
const BAR_SEGMENTS = [
  { share: "18%", color: "#1B2A4A" },
  { share: "38%", color: "rgb(27 42 74 / 0.9)" },
  { share: "20%", color: "#8B1C2C" },
  { share: "24%", color: "#1B4B3C" },
];

export interface BrandLogoProps {
  size?: keyof typeof SIZES;
  tone?: "dark" | "light";
  bars?: boolean;
}

export function BrandLogo({ size = "default", tone = "dark", bars = true }: BrandLogoProps) {
  const dark = tone === "dark";
  return (
    <span className="inline-flex flex-col items-stretch leading-none" aria-label="TAVIK" role="img">
      <span
        className="font-display font-bold uppercase"
        style={{
          ...SIZES[size],
          color: dark ? "#ffffff" : "#0a0a0a",
          textShadow: dark ? "0 0 12px rgb(255 255 255 / 0.25)" : undefined,
        }}
        aria-hidden="true"
      >
        TAVIK
      </span>
      {bars && (
        <span className="mt-1 flex h-1 w-full" aria-hidden="true">
          {BAR_SEGMENTS.map((s) => (
            <span key={s.share + s.color} style={{ width: s.share, background: s.color }} />
          ))}
        </span>
      )}
    </span>
  );
}
