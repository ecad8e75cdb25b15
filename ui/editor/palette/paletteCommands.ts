// The command palette's commands: the list the editor offers, their labels, keywords and actions,
// and the substring filter. Pure over the playback and page handles it is given, so the palette
// and the tests read the same list.
import type { TimeRange } from "../audio/audioSync";
import type { Checkpoint } from "../pageModel";
import { keyHint } from "../../common/appleKeys";

export interface PaletteCommand {
  id: string;
  label: string;
  keywords: readonly string[];
  disabled?: boolean;
  run: () => void | Promise<void>;
}

type RangeAction = (range: TimeRange) => void | Promise<void>;

/** The selection actions the page supplies. */
export interface PaletteSelectionActions {
  onConvertSelectionQA: RangeAction;
  onApplySelectionQARegex: RangeAction;
  onCopySelectionQA: RangeAction;
  onApplySelectionAustralianSpelling: RangeAction;
  onCopySelectionCourtFormat: RangeAction;
  onApplySelectionCourtFormat: RangeAction;
  onConfirmWordSelection: RangeAction;
}

/** What the commands read and call: the playback context's part and the page's handlers. */
export interface PaletteInput {
  /** The playback time when a command runs. */
  currentTime(): number;
  isPlaying: boolean;
  play(source: string): void;
  pause(source: string): void;
  seek(time: number, source: string): void;
  setSelection(range: TimeRange | null, source: string): void;
  jumpOriginTime: number | null;
  returnToJumpOrigin(): void;
  /** The text selection's range, else the playback selection's, else none. */
  selection: TimeRange | null;
  checkpoints: readonly { time: number }[];
  onAddCheckpoint(time: number): void;
  activityAnalysis?: { speechSegments?: readonly TimeRange[]; silencePeriods?: readonly TimeRange[] } | null;
  onRescanActivity?: () => void | Promise<void>;
  setupAudioPath?: string | null;
  onToggleInsights(): void;
  onToggleDebugCompare(): void;
  onExpandChannelMixer(): void;
  onOpenTextCleanup?: () => void;
  onOpenFind?: () => void;
  laserPointerOn: boolean;
  onToggleLaserPointer?: () => void;
  wordTimingsOn: boolean;
  onToggleWordTimings?: () => void;
  selectionActions: PaletteSelectionActions;
}

const JUMP_SEC = 5;
const AFTER_EPSILON_SEC = 0.001;
const LONG_SILENCE_SEC = 10;
/** The method value of the built-in speech detector, as the scan reports it. */
const BUILT_IN_VAD_METHOD = "earshot";

/** m:ss.s with the seconds padded to four characters: 65.3 gives "1:05.3". */
export function jumpOriginLabel(seconds: number): string {
  const tenths = Math.round(Math.max(0, seconds) * 10);
  return `${Math.floor(tenths / 600)}:${((tenths % 600) / 10).toFixed(1).padStart(4, "0")}`;
}

const ID_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

/** "cp_" + Unix milliseconds + "_" + five random base-36 characters. */
export function newCheckpointId(nowMs = Date.now(), random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 5; i += 1) tail += ID_ALPHABET[Math.floor(random() * 36) % 36];
  return `cp_${nowMs}_${tail}`;
}

/** The list with a new checkpoint at `time`, kept sorted by time. */
export function withCheckpointAt(list: readonly Checkpoint[], time: number, id = newCheckpointId()): Checkpoint[] {
  return [...list, { id, time }].sort((a, b) => a.time - b.time);
}

/** Substring filtering over the label and the keywords; an empty query keeps everything. */
export function filterPaletteCommands(commands: readonly PaletteCommand[], query: string): PaletteCommand[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...commands];
  return commands.filter((c) => `${c.label} ${c.keywords.join(" ")}`.toLowerCase().includes(q));
}

interface SelectionCommandSpec {
  id: string;
  label: string;
  keywords: string[];
  action: keyof PaletteSelectionActions;
}

const SELECTION_COMMANDS: SelectionCommandSpec[] = [
  { id: "convert-selection-qa", label: "Apply Q&A to selection (LLM)", keywords: ["q&a", "qa", "convert", "apply", "selection", "llm"], action: "onConvertSelectionQA" },
  { id: "apply-selection-qa-regex", label: "Apply Q&A to selection (regex)", keywords: ["q&a", "qa", "apply", "selection", "regex", "local"], action: "onApplySelectionQARegex" },
  { id: "copy-selection-qa", label: "Copy selection as Q&A", keywords: ["q&a", "qa", "copy", "selection", "llm"], action: "onCopySelectionQA" },
  {
    id: "apply-selection-au-spelling",
    label: "Apply Australian spelling to selection",
    keywords: ["spelling", "australian", "au", "honour", "apply", "selection"],
    action: "onApplySelectionAustralianSpelling",
  },
  { id: "copy-selection-court-format", label: "Copy selection as court format", keywords: ["court", "format", "copy", "selection", "llm"], action: "onCopySelectionCourtFormat" },
  { id: "apply-selection-court-format", label: "Apply court formatting to selection (LLM)", keywords: ["court", "format", "apply", "selection", "llm"], action: "onApplySelectionCourtFormat" },
  { id: "confirm-word-selection", label: "Confirm selection (mark words reviewed)", keywords: ["confirm", "selection", "reviewed", "words", "approve"], action: "onConfirmWordSelection" },
];

/** The editor's commands in list order. */
export function paletteCommands(input: PaletteInput): PaletteCommand[] {
  const now = () => input.currentTime();
  const checkpointTimes = input.checkpoints.map((c) => c.time).filter(Number.isFinite);
  const speech = input.activityAnalysis?.speechSegments ?? [];
  const silences = input.activityAnalysis?.silencePeriods ?? [];
  const origin = input.jumpOriginTime;
  const hasOrigin = origin !== null && Number.isFinite(origin);
  const selection = input.selection;
  const commands: PaletteCommand[] = [
    {
      id: "play-pause",
      label: input.isPlaying ? "Pause audio" : "Play audio",
      keywords: ["play", "pause", "audio", "space", "cmd", "ctrl", "shortcut"],
      run: () => (input.isPlaying ? input.pause("palette") : input.play("palette")),
    },
    {
      id: "laser-pointer",
      label: input.laserPointerOn ? "Hide laser pointer" : "Show laser pointer",
      keywords: ["laser", "pointer", "present", "highlight", "spot", "demo"],
      disabled: !input.onToggleLaserPointer,
      run: () => input.onToggleLaserPointer?.(),
    },
    {
      id: "toggle-word-timings",
      label: `${input.wordTimingsOn ? "Hide" : "Show"} active-word timing debug (${keyHint("⌘T")})`,
      keywords: ["word", "timings", "timestamp", "json", "start", "end", "transcript", "debug", "confidence", "whisper"],
      disabled: !input.onToggleWordTimings,
      run: () => input.onToggleWordTimings?.(),
    },
  ];
  if (input.onOpenFind) {
    const open = input.onOpenFind;
    commands.push({ id: "find-in-transcript", label: "Find in transcript (Ctrl+F)", keywords: ["find", "search", "text", "transcript", "ctrl", "cmd", "f"], run: () => open() });
  }
  commands.push(
    { id: "jump-back-5", label: "Jump back 5s", keywords: ["jump", "back", "rewind", "seconds"], run: () => input.seek(Math.max(0, now() - JUMP_SEC), "palette") },
    { id: "jump-forward-5", label: "Jump forward 5s", keywords: ["jump", "forward", "skip", "seconds"], run: () => input.seek(now() + JUMP_SEC, "palette") },
    {
      id: "checkpoint-next",
      label: "Next checkpoint",
      keywords: ["checkpoint", "next", "jump"],
      disabled: checkpointTimes.length === 0,
      run: () => {
        const at = now();
        const later = checkpointTimes.filter((t) => t > at);
        if (later.length > 0) input.seek(Math.min(...later), "checkpoint");
      },
    },
    {
      id: "checkpoint-prev",
      label: "Previous checkpoint",
      keywords: ["checkpoint", "prev", "back", "jump"],
      disabled: checkpointTimes.length === 0,
      run: () => {
        const at = now();
        const earlier = checkpointTimes.filter((t) => t < at);
        if (earlier.length > 0) input.seek(Math.max(...earlier), "checkpoint");
      },
    },
    {
      id: "speech-next",
      label: "Jump to next speech segment",
      keywords: ["speech", "vad", "activity", "next", "segment", "voice"],
      disabled: speech.length === 0,
      run: () => {
        const at = now();
        const next = speech.find((s) => s.start > at + AFTER_EPSILON_SEC);
        if (next) input.seek(next.start, "palette-speech");
      },
    },
    {
      id: "speech-prev",
      label: "Jump to previous speech segment",
      keywords: ["speech", "vad", "activity", "prev", "segment", "voice"],
      disabled: speech.length === 0,
      run: () => {
        const at = now();
        const previous = speech.filter((s) => s.start < at - AFTER_EPSILON_SEC).pop();
        if (previous) input.seek(previous.start, "palette-speech");
      },
    },
    {
      id: "silence-next",
      label: "Jump to next long silence",
      keywords: ["silence", "gap", "vad", "next", "dead", "air"],
      disabled: silences.length === 0,
      run: () => {
        const at = now();
        const next = silences.find((s) => s.end - s.start >= LONG_SILENCE_SEC && s.start > at + AFTER_EPSILON_SEC);
        if (next) input.seek(next.start, "palette-silence");
      },
    },
  );
  if (input.onRescanActivity && input.setupAudioPath) {
    const rescan = input.onRescanActivity;
    commands.push({
      id: "rescan-activity",
      label: `Re-scan speech activity (${BUILT_IN_VAD_METHOD})`,
      keywords: ["vad", BUILT_IN_VAD_METHOD, "activity", "rescan", "speech", "silence"],
      run: () => rescan(),
    });
  }
  commands.push(
    { id: "checkpoint-add", label: "Add checkpoint at current time", keywords: ["checkpoint", "add", "mark"], run: () => input.onAddCheckpoint(now()) },
    {
      id: "return-jump-origin",
      label: hasOrigin ? `Return to ${jumpOriginLabel(origin)} (where you came from)` : "Return to jump origin",
      keywords: ["return", "jump", "origin", "back", "previous", "where", "came", "swap"],
      disabled: !hasOrigin,
      run: () => input.returnToJumpOrigin(),
    },
    { id: "toggle-insights", label: "Toggle insights drawer", keywords: ["insights", "drawer", "review", "toggle"], run: () => input.onToggleInsights() },
    { id: "toggle-debug-compare", label: "Toggle debug / compare panel", keywords: ["debug", "compare", "reference", "toggle"], run: () => input.onToggleDebugCompare() },
    {
      id: "multi-channel-focus",
      label: "Open sticky channel mixer (Advanced)",
      keywords: ["multi", "channel", "trm", "controls", "mixer", "waveform", "advanced"],
      run: () => input.onExpandChannelMixer(),
    },
  );
  if (input.onOpenTextCleanup) {
    const open = input.onOpenTextCleanup;
    commands.push({ id: "open-text-cleanup", label: "Open text cleanup (regex recipes)", keywords: ["regex", "recipe", "find", "replace", "macro", "cleanup", "text"], run: () => open() });
  }
  for (const spec of SELECTION_COMMANDS) {
    const action = input.selectionActions[spec.action];
    commands.push({
      id: spec.id,
      label: spec.label,
      keywords: spec.keywords,
      disabled: !selection,
      run: async () => {
        if (!selection) return;
        await action(selection);
        if (spec.id === "confirm-word-selection") input.setSelection(null, "palette");
      },
    });
  }
  return commands;
}

/** The selection commands' range: the text selection's, else a playback selection that ends after it starts. */
export function paletteSelectionRange(textRange: TimeRange | null | undefined, playback: TimeRange | null | undefined): TimeRange | null {
  if (textRange) return textRange;
  return playback && playback.end > playback.start ? playback : null;
}
