import { beforeEach, describe, expect, it } from "vitest";
import { QLD_COURT_RULES } from "../../pipeline/ts";
import { setInvokeBridge } from "../client";
import {
  deleteUserCourtFormatPreset,
  getActiveCourtFormatPreset,
  importCourtFormatPresetFromText,
  listCourtFormatPresets,
} from "./courtFormatStorage";

type Fields = Record<string, unknown>;
let stored: Fields;
let writes: Fields[];

const preset = (id: string, name = id) => ({ id, name, rulesText: `rules of ${name}`, createdAt: "2026-02-01T00:00:00.000Z", updatedAt: "2026-02-01T00:00:00.000Z" });

/** A core holding one settings record; a write replaces it whole, as the core's does. */
beforeEach(() => {
  stored = { email: "a@b.c", replicateToken: "r8_user", enableChunking: false, activeCourtFormatPresetId: "builtin/australian-general", courtFormatPresetsJson: null };
  writes = [];
  setInvokeBridge(async (name, args) => {
    if (name === "get_user_settings") return { ...stored };
    if (name === "update_user_settings") {
      writes.push(args.settings as Fields);
      stored = { ...(args.settings as Fields) };
      return null;
    }
    throw `Command ${name} not found`;
  });
});

describe("court-format presets", () => {
  it.each([
    ["null", null, []],
    ["bad JSON", "{oops", []],
    ["not a list", '{"id":"user/a"}', []],
    ["a stored builtin/qld and bad entries", JSON.stringify([preset("builtin/qld"), { id: "user/b", name: 3, rulesText: "x" }, null, preset("user/a")]), ["user/a"]],
  ])("lists the built-ins after the user presets (%s)", async (_name, json, userIds) => {
    stored.courtFormatPresetsJson = json;
    const { presets, userPresets } = await listCourtFormatPresets();
    expect(userPresets.map((p) => p.id)).toEqual(userIds);
    expect(presets.map((p) => p.id)).toEqual([...userIds, "builtin/australian-general", "builtin/qld", "builtin/nsw"]);
    expect(presets.find((p) => p.id === "builtin/qld")).toMatchObject({ name: "Queensland", rulesText: QLD_COURT_RULES, builtIn: true });
  });

  it.each([
    ["the active user preset", "user/a", "user/a"],
    ["a built-in", "builtin/nsw", "builtin/nsw"],
    ["the general one for a vanished id", "user/gone", "builtin/australian-general"],
    ["the general one when unset", null, "builtin/australian-general"],
  ])("answers %s as active", async (_name, active, id) => {
    stored.courtFormatPresetsJson = JSON.stringify([preset("user/a")]);
    stored.activeCourtFormatPresetId = active;
    expect((await getActiveCourtFormatPreset()).id).toBe(id);
  });

  it("imports with a UUID v4 id, trimmed texts and a fallback name, writing the whole record back", async () => {
    const made = await importCourtFormatPresetFromText("   ", "\n\n  Rule one.\n\n");
    expect(made.id).toMatch(/^user\/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(made).toMatchObject({ name: "Imported preset", rulesText: "Rule one." });
    expect(made.createdAt).toBe(made.updatedAt);
    expect(writes).toHaveLength(1);
    expect(writes[0]).toMatchObject({ email: "a@b.c", replicateToken: "r8_user", enableChunking: false });
    expect(JSON.parse(writes[0].courtFormatPresetsJson as string)).toEqual([made]);
  });

  it("deletes user presets, stores null for none and never deletes a built-in", async () => {
    stored.courtFormatPresetsJson = JSON.stringify([preset("user/a"), preset("builtin/qld")]);
    expect(await deleteUserCourtFormatPreset("builtin/qld")).toEqual([preset("user/a")]);
    expect(writes).toEqual([]);
    expect(await deleteUserCourtFormatPreset("user/a")).toEqual([]);
    expect(writes).toHaveLength(1);
    expect(writes[0].courtFormatPresetsJson).toBeNull();
  });
});
