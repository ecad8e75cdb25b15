// Stands in for the desktop shell's script bridge in tests: every command is answered from a
// table of reply envelopes, as the shell unwraps them, and a test can emit core events.
// Self-contained on purpose: the browser tests send this function into the page as an init script.

/**
 * @typedef {{ ok: true, value?: unknown, delayMs?: number, heldUntil?: string } | { ok: false, error: string, delayMs?: number, heldUntil?: string }} Envelope
 * @typedef {Record<string, Record<string, unknown>>} Rows transcript rows by id
 * @typedef {{ name: string, args: unknown, at: number, answeredAt?: number }} Call `at` is the page's clock (performance.now) when
 *   the call came, `answeredAt` when its reply was sent
 */

/**
 * @param {{ [name: string]: Envelope | Envelope[] | Rows | undefined, $transcripts?: Rows }} replies
 *   command name -> reply, or a list of replies given in turn (the last one repeats); other names
 *   are unknown commands. A reply with `delayMs` answers that much later; one with `heldUntil: NAME`
 *   answers once the test calls `release(NAME)` (so a test acts while the call is still out). Rows under `$transcripts`
 *   make the transcript stateful: the row reads answer them as the core does (the editor row
 *   without the heavy columns, which "get_transcript_heavy_blobs" answers; the two lists, when the
 *   table has no entry for them, as the core lists them), and the writes below change them, so what a
 *   write stored is what the next read answers. As in the core, a write changes the row when its
 *   reply is sent, and a read answers the row as it is when it runs: at once, or, when writes of the
 *   row (of any row, for a list) sent before it are still out, once they are stored. A read already
 *   out when a write comes answers without that write. A stateful command's table
 *   entry still gives its `delayMs`, and a refusal there refuses it (nothing changes). The handle's `replies` is this table: a test may change an entry
 *   while the page runs (hold the next reads of a command, say).
 */
export function installFakeBridge(replies) {
  // As the core answers while its media server runs, unless the table answers otherwise.
  if (!Object.prototype.hasOwnProperty.call(replies, "get_media_server_secret"))
    replies.get_media_server_secret = { ok: true, value: "fake-media-secret" };
  /** @type {Call[]} */
  const calls = [];
  /** @type {Map<string, Set<(payload: unknown) => void>>} */
  const listeners = new Map();
  const rows = replies.$transcripts ?? {};
  /** Gates of held replies: name -> { opened, open }. */
  const gates = new Map();
  const gate = (name) => {
    if (!gates.has(name)) {
      let open;
      const opened = new Promise((resolve) => (open = resolve));
      gates.set(name, { opened, open });
    }
    return gates.get(name);
  };
  /** The stateful writes still out (delayed or held), in the order they came: { id, stored }. */
  const writesOut = [];
  /** The columns each stateful write sets: command -> (args) -> changes. */
  const writes = {
    update_transcript_data: (a) => ({ fullText: a.fullText, rawJson: a.rawJson, renderedText: a.renderedText }),
    update_transcript_duration: (a) => ({ duration: a.duration }),
    update_transcript_status: (a) => ({ status: a.status }),
    update_transcript_activity_analysis: (a) => ({ activityAnalysis: a.activityAnalysis }),
    update_transcript_case_metadata: (a) => ({ caseMetadata: a.caseMetadata }),
    update_transcript_channel_config: (a) => ({ channelConfig: a.channelConfig }),
    update_transcript_channel_peaks: (a) => ({ channelPeaksJson: a.channelPeaksJson }),
    // a null field keeps the stored value, an empty start clears it, as the store does
    update_transcript_review_metadata: (a) =>
      Object.fromEntries(
        Object.entries(a)
          .filter(([key, value]) => key !== "id" && value !== null)
          .map(([key, value]) => [key, key === "scheduledStartAt" && value === "" ? null : value]),
      ),
  };
  // The core's reads: the editor row leaves the heavy columns null; only their own reply carries them.
  const heavy = ["channelPeaksJson", "channelVolumeData", "overtalkRegions", "usageEvents", "timingEventsJson"];
  const heavyOf = (row) => Object.fromEntries(heavy.map((key) => [key, row[key] ?? null]));
  // a read "withoutWords" leaves the texts of the words out and names each by its digest:
  // FNV-1a over the UTF-8 bytes, eight hexadecimal digits (null when none is stored)
  const digest = (text) => {
    if (typeof text !== "string") return null;
    let hash = 0x811c9dc5;
    for (const byte of new TextEncoder().encode(text)) hash = Math.imul(hash ^ byte, 16777619);
    return (hash >>> 0).toString(16).padStart(8, "0");
  };
  const withoutWords = (row) => {
    const { rawJson, editHistoryJson, ...rest } = row;
    return { ...rest, omittedDigests: { rawJson: digest(rawJson), editHistoryJson: digest(editHistoryJson) } };
  };
  const reads = {
    get_transcript: (row) => ({ ...row }),
    get_transcript_for_editor: (row, args) => {
      const editor = { ...row, ...Object.fromEntries(heavy.map((key) => [key, null])) };
      return args.withoutWords === true ? withoutWords(editor) : editor;
    },
    get_transcript_heavy_blobs: heavyOf,
  };

  // The core's lists: a few columns of every row, newest first; a flag says a large column holds
  // more than two characters ("", "[]" and "{}" say nothing).
  const flag = (value) => value != null && String(value).length > 2;
  // the recordings of a hearing of several, read from the notes (null when they list none)
  const sourceRecordings = (row) => {
    try {
      const listed = JSON.parse(row.notesJson ?? "null")?.sourceRecordings;
      return Array.isArray(listed) ? listed : null;
    } catch {
      return null;
    }
  };
  const listRow = (keys) => (row) =>
    Object.fromEntries(
      keys.map((key) => [key, key === "sourceRecordings" ? sourceRecordings(row) : /^has[A-Z]/.test(key) ? flag(row[key[3].toLowerCase() + key.slice(4)]) : (row[key] ?? null)]),
    );
  const shown = ["fileUrl", "sourceFilePath", "caseTitle", "scheduledStartAt", "reviewerStatus", "progressPercent", "wordCountFinal"];
  const lists = {
    get_all_zevuzoreduz_summary: listRow([
      ...["id", "filename", "status", "createdAt", "completedAt", "errorMessage", "duration", "fullText", "hasRawJson"],
      ...[...shown, "stepResults", "channelFiles", "chunkProgress", "totalAiCostUsd", "openedFromPath", "sourceRecordings"],
    ]),
    get_all_zevuzoreduz_summary_light: listRow([
      ...["id", "filename", "status", "createdAt", "completedAt", "errorMessage", "duration", "hasRawJson", "hasStepResults", "hasChannelFiles"],
      ...[...shown, "chunkProgress", "totalAiCostUsd", "openedFromPath"],
    ]),
  };

  /** @param {string} name @param {any} args */
  function statefulReply(name, args) {
    if (lists[name] && !Object.prototype.hasOwnProperty.call(replies, name) && Object.keys(rows).length > 0) {
      const newestFirst = Object.values(rows).sort((a, b) => String(b.createdAt ?? "").localeCompare(String(a.createdAt ?? "")));
      return { ok: true, value: newestFirst.map(lists[name]) };
    }
    const row = args && typeof args.id === "string" ? rows[args.id] : undefined;
    if (!row) return undefined;
    if (reads[name]) return { ok: true, value: reads[name](row, args) };
    if (writes[name]) {
      Object.assign(row, writes[name](args, row));
      return { ok: true, value: null };
    }
    return undefined;
  }

  const bridge = {
    /** @param {string} name @param {unknown} args */
    invoke(name, args) {
      calls.push({ name, args, at: performance.now() });
      const known = Object.prototype.hasOwnProperty.call(replies, name);
      const entry = known ? replies[name] : { ok: false, error: `Command ${name} not found` };
      const listed = Array.isArray(entry) ? (entry.length > 1 ? entry.shift() : entry[0]) : entry;
      const call = calls[calls.length - 1];
      const id = args && typeof args.id === "string" ? args.id : undefined;
      // a read waits for the writes out before it that change what it reads: the row's, or any for a list
      const before = reads[name] ? writesOut.filter((w) => w.id === id) : lists[name] ? [...writesOut] : [];
      // a refusal listed for a stateful command is answered as the core refuses: nothing is stored
      const answer = () => (known && listed.ok === false ? listed : (statefulReply(name, args) ?? listed));
      const early = writes[name] || before.length > 0 ? null : answer();
      const settle = () => {
        const reply = early ?? answer();
        call.answeredAt = performance.now();
        return reply.ok ? Promise.resolve(reply.value) : Promise.reject(reply.error);
      };
      const delay = listed?.delayMs ?? 0;
      const waits = before.map((w) => w.stored);
      if (delay > 0) waits.push(new Promise((resolve) => setTimeout(resolve, delay)));
      if (listed?.heldUntil) waits.push(gate(listed.heldUntil).opened);
      if (waits.length === 0) return settle();
      const replied = Promise.all(waits).then(settle);
      if (writes[name] && id !== undefined) {
        const out = { id, stored: replied.then(() => undefined, () => undefined) };
        writesOut.push(out);
        void out.stored.then(() => writesOut.splice(writesOut.indexOf(out), 1));
      }
      return replied;
    },
    /** @param {string} event @param {(payload: unknown) => void} handler */
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  const handle = {
    calls,
    rows,
    replies,
    /** @param {string} event @param {unknown} payload */
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    /** Answers the replies held until `name`, and those asked for later. @param {string} name */
    release(name) {
      gate(name).open();
    },
    /** @param {string} event */
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
  };
  Object.assign(globalThis, { __tavikBridge: bridge, __tavikFakeBridge: handle });
  return handle;
}
