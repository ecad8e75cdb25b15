import { describe, expect, it, vi } from "vitest";
import { laserKeyAction, pageKeyAction, type PageKeyEvent, type PageKeyTarget } from "./pageKeys";
import { filterPaletteCommands, jumpOriginLabel, newCheckpointId, type PaletteInput, paletteCommands, paletteSelectionRange, withCheckpointAt } from "./paletteCommands";

function palette(over: Partial<PaletteInput> = {}) {
  const seek = vi.fn();
  const setSelection = vi.fn();
  const input: PaletteInput = {
    currentTime: () => 3,
    isPlaying: false,
    play: vi.fn(),
    pause: vi.fn(),
    seek,
    setSelection,
    jumpOriginTime: null,
    returnToJumpOrigin: vi.fn(),
    selection: null,
    checkpoints: [],
    onAddCheckpoint: vi.fn(),
    activityAnalysis: null,
    onRescanActivity: vi.fn(),
    setupAudioPath: "/rec/a.mp3",
    onToggleInsights: vi.fn(),
    onToggleDebugCompare: vi.fn(),
    onExpandChannelMixer: vi.fn(),
    onOpenTextCleanup: vi.fn(),
    onOpenFind: vi.fn(),
    laserPointerOn: false,
    onToggleLaserPointer: vi.fn(),
    wordTimingsOn: false,
    onToggleWordTimings: vi.fn(),
    selectionActions: {
      onConvertSelectionQA: vi.fn(),
      onApplySelectionQARegex: vi.fn(),
      onCopySelectionQA: vi.fn(),
      onApplySelectionAustralianSpelling: vi.fn(),
      onCopySelectionCourtFormat: vi.fn(),
      onApplySelectionCourtFormat: vi.fn(),
      onConfirmWordSelection: vi.fn(),
    },
    ...over,
  };
  const commands = paletteCommands(input);
  const command = (id: string) => {
    const found = commands.find((c) => c.id === id);
    if (!found) throw new Error(`no command ${id}`);
    return found;
  };
  return { commands, command, seek, setSelection, input };
}

describe("palette commands", () => {
  it("lists the 25 commands with every handler given, and filters by substring of label and keywords", () => {
    const { commands } = palette();
    expect(commands).toHaveLength(25);
    expect(new Set(commands.map((c) => c.id)).size).toBe(25);
    expect(filterPaletteCommands(commands, "  Checkpoint ").map((c) => c.id)).toEqual(["checkpoint-next", "checkpoint-prev", "checkpoint-add"]);
    expect(filterPaletteCommands(commands, "earshot").map((c) => c.id)).toEqual(["rescan-activity"]);
    expect(filterPaletteCommands(commands, "chekpoint")).toEqual([]);
    expect(filterPaletteCommands(commands, "")).toHaveLength(25);
    // commands listed only with their handler
    const bare = palette({ onOpenFind: undefined, onOpenTextCleanup: undefined, onRescanActivity: undefined }).commands.map((c) => c.id);
    expect(bare).not.toContain("find-in-transcript");
    expect(bare).not.toContain("open-text-cleanup");
    expect(bare).not.toContain("rescan-activity");
    expect(palette({ setupAudioPath: null }).commands.map((c) => c.id)).not.toContain("rescan-activity");
  });

  it("seeks: jump back 5s from 3 s lands on 0, checkpoints, speech and long silences", () => {
    const cases: { id: string; over?: Partial<PaletteInput>; to: [number, string] | null }[] = [
      { id: "jump-back-5", to: [0, "palette"] },
      { id: "jump-forward-5", to: [8, "palette"] },
      { id: "checkpoint-next", over: { checkpoints: [{ time: 1 }, { time: 2.5 }] }, to: null },
      { id: "checkpoint-next", over: { checkpoints: [{ time: 9 }, { time: 1 }, { time: 4 }] }, to: [4, "checkpoint"] },
      { id: "checkpoint-prev", over: { checkpoints: [{ time: 0.5 }, { time: 2 }, { time: 3 }] }, to: [2, "checkpoint"] },
      { id: "speech-next", over: { activityAnalysis: { speechSegments: [{ start: 3.0005, end: 4 }, { start: 5, end: 6 }] } }, to: [5, "palette-speech"] },
      { id: "speech-prev", over: { activityAnalysis: { speechSegments: [{ start: 1, end: 2 }, { start: 2.9995, end: 4 }] } }, to: [1, "palette-speech"] },
      { id: "silence-next", over: { activityAnalysis: { silencePeriods: [{ start: 4, end: 9 }, { start: 12, end: 22 }] } }, to: [12, "palette-silence"] },
    ];
    for (const c of cases) {
      const { command, seek } = palette(c.over);
      void command(c.id).run();
      if (c.to) expect(seek, c.id).toHaveBeenCalledWith(...c.to);
      else expect(seek, c.id).not.toHaveBeenCalled();
    }
  });

  it("disables what lacks its precondition and labels by state", () => {
    const none = palette();
    for (const id of ["checkpoint-next", "checkpoint-prev", "speech-next", "silence-next", "return-jump-origin", "copy-selection-qa", "confirm-word-selection"]) {
      expect(none.command(id).disabled, id).toBe(true);
    }
    expect(none.command("return-jump-origin").label).toBe("Return to jump origin");
    expect(none.command("play-pause").label).toBe("Play audio");
    const some = palette({ jumpOriginTime: 65.3, isPlaying: true, laserPointerOn: true, wordTimingsOn: true });
    expect(some.command("return-jump-origin").label).toBe("Return to 1:05.3 (where you came from)");
    expect(some.command("return-jump-origin").disabled).toBe(false);
    expect(some.command("play-pause").label).toBe("Pause audio");
    expect(some.command("laser-pointer").label).toBe("Hide laser pointer");
    expect(some.command("toggle-word-timings").label).toBe("Hide active-word timing debug (Ctrl+T)");
    expect(palette({ onToggleLaserPointer: undefined }).command("laser-pointer").disabled).toBe(true);
  });

  it("selection commands: disabled without a selection; they get the range, and confirm clears the playback selection", async () => {
    const range = { start: 2, end: 4 };
    expect(palette().command("apply-selection-court-format").disabled).toBe(true);
    const given = palette({ selection: range });
    expect(given.command("apply-selection-court-format").disabled).toBe(false);
    await given.command("apply-selection-court-format").run();
    expect(given.input.selectionActions.onApplySelectionCourtFormat).toHaveBeenCalledWith(range);
    expect(given.setSelection).not.toHaveBeenCalled();
    await given.command("confirm-word-selection").run();
    expect(given.input.selectionActions.onConfirmWordSelection).toHaveBeenCalledWith(range);
    expect(given.setSelection).toHaveBeenCalledWith(null, "palette");
    expect(paletteSelectionRange(null, { start: 5, end: 5 })).toBeNull();
    expect(paletteSelectionRange(undefined, { start: 5, end: 6 })).toEqual({ start: 5, end: 6 });
    expect(paletteSelectionRange({ start: 1, end: 2 }, { start: 5, end: 6 })).toEqual({ start: 1, end: 2 });
  });

  it("jump-origin labels, checkpoint ids and the sorted list", () => {
    const labels: [number, string][] = [
      [65.3, "1:05.3"],
      [0, "0:00.0"],
      [9.94, "0:09.9"],
      [59.96, "1:00.0"],
      [3605.25, "60:05.3"],
    ];
    for (const [t, text] of labels) expect(jumpOriginLabel(t), String(t)).toBe(text);
    expect(newCheckpointId(1700000000000, () => 0.999)).toBe("cp_1700000000000_zzzzz");
    expect(newCheckpointId()).toMatch(/^cp_\d+_[0-9a-z]{5}$/);
    const list = withCheckpointAt([{ id: "a", time: 1 }, { id: "b", time: 9, note: "x" }], 4, "new");
    expect(list).toEqual([{ id: "a", time: 1 }, { id: "new", time: 4 }, { id: "b", time: 9, note: "x" }]);
  });
});

describe("page keys", () => {
  const element = (tagName: string, attrs: Record<string, string> = {}, extra: Partial<PageKeyTarget> = {}): PageKeyTarget => ({
    tagName,
    getAttribute: (name) => attrs[name] ?? null,
    ...extra,
  });
  const key = (k: string, target: PageKeyTarget | null, mods: Partial<PageKeyEvent> = {}): PageKeyEvent => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    target,
    ...mods,
  });
  const body = element("BODY");
  it("decides mod+K and mod+F by where the key comes from", () => {
    const findField = element("INPUT", { "data-transcript-find-input": "1" });
    const segment = element("SPAN", {}, { parentElement: element("DIV", {}, { isContentEditable: true }) });
    const cases: [PageKeyEvent, string | null][] = [
      [key("k", body, { ctrlKey: true }), "togglePalette"],
      [key("K", body, { metaKey: true }), "togglePalette"],
      [key("k", element("INPUT"), { ctrlKey: true }), null],
      [key("k", element("TEXTAREA"), { ctrlKey: true }), null],
      [key("k", segment, { ctrlKey: true }), null],
      [key("k", body), null],
      [key("f", body, { ctrlKey: true }), "openFind"],
      [key("f", segment, { metaKey: true }), "openFind"],
      [key("f", findField, { ctrlKey: true }), "selectFindField"],
      [key("f", element("TEXTAREA"), { ctrlKey: true }), null],
      [key("f", body, { ctrlKey: true, shiftKey: true }), null],
    ];
    for (const [event, action] of cases) expect(pageKeyAction(event), `${event.key} ${event.target?.tagName}`).toBe(action);
  });

  it("laser keys: mod+Shift+L toggles, Escape only switches off while on", () => {
    expect(laserKeyAction(key("L", body, { ctrlKey: true, shiftKey: true }), false)).toBe("toggle");
    expect(laserKeyAction(key("l", body, { metaKey: true, shiftKey: true }), true)).toBe("toggle");
    expect(laserKeyAction(key("l", body, { ctrlKey: true }), true)).toBeNull();
    expect(laserKeyAction(key("Escape", body), true)).toBe("off");
    expect(laserKeyAction(key("Escape", body), false)).toBeNull();
  });
});
