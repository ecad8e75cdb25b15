// The side panel's free-form session notes, stored with the transcript.
export function LogNotesField({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  return (
    <div className="space-y-1 text-sm" data-log-notes>
      <h4 className="font-semibold">Log notes</h4>
      <p className="text-xs text-muted-foreground">Free-form notes for this session. Saved in this transcript's .tavik file.</p>
      <textarea
        className="min-h-32 w-full rounded border border-border bg-background p-2"
        placeholder="Document observations, hand-offs, or anything worth remembering…"
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}
