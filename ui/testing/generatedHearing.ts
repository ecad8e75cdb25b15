// A generated four-channel court hearing for suites and benches on the real core: turns of 3–10 s,
// one espeak-ng voice per channel (or recorded human speech from pocketsphinx-testdata), each
// talker heard on the other channels 18–24 dB down, room tone on every channel, now and then two
// talkers at once. A room can make it as uneven as real ones: a hotter microphone, a rumble or
// hum on one microphone, other room tone on each, two talkers at one table heard on each other's
// microphones a few milliseconds late. The words' true times and channels come with it, and the
// speech service's reply that would recognise them, so that a run's saved words can be scored
// against the truth.
//
// The turns repeat every 1800 s, the length of the recogniser's units: the fake service answers
// every unit alike, and a repeated half hour is then what it says for each.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createBuiltInRecipes } from "../../pipeline/ts/recipes/builtInRecipes";
import { RecipeEngine } from "../../pipeline/ts/engine/recipeEngine";
import type { WordJson } from "../../pipeline/ts/model/records";
import { processAudioFiles } from "../client";

const HEARING_SAMPLE_RATE = 44100;
const UNIT_SEC = 1800;
const VOICES = ["en-us", "en-gb+f3", "en-gb-scotland", "en-us+f4"];
const VOCABULARY = (
  "the witness court your honour objection please state name record defendant pleads guilty charge call next " +
  "questions sustained overruled counsel evidence exhibit yes morning matter appearances police officer saw car " +
  "street night house door left right remember clearly before after"
).split(" ");
const ROOM_TONE = 0.002;
const RECORDED_SPEECH = "/usr/share/pocketsphinx/test/data";
// Recorded talkers, one per channel: a LibriVox reading, card names, spoken numbers, commands.
const RECORDED_TALKERS = [
  ["librivox/sense_and_sensibility_01_austen_64kb-0870.wav", "librivox/sense_and_sensibility_01_austen_64kb-0880.wav", "librivox/sense_and_sensibility_01_austen_64kb-0890.wav"],
  ["cards/001.wav", "cards/002.wav", "cards/003.wav", "cards/004.wav", "cards/005.wav"],
  ["numbers.raw", "tidigits/dhd.2934z.raw"],
  ["goforward.raw", "something.raw", "librivox/sense_and_sensibility_01_austen_64kb-0930.wav"],
];

/** Room tone of one microphone: its kind and its RMS level in dBFS. */
interface RoomTone {
  kind: "white" | "brown" | "hum" | "rumble";
  dbfs: number;
}

/** What makes a room uneven. Every field is optional; none gives the even room. */
export interface Room {
  /** Extra gain of each microphone in dB (a judge's microphone set 10 dB hot). */
  gainDb?: number[];
  /** Room tone of each microphone, in place of the faint white hiss. */
  tones?: (RoomTone | undefined)[];
  /** A listener hearing a talker `db` down and `delayMs` late, in place of the room's own bleed. */
  crossTalk?: { listener: number; talker: number; db: number; delayMs: number }[];
  /** Recorded human speech in place of espeak-ng's voices. */
  recorded?: boolean;
}

interface HearingWord {
  word: string;
  start: number;
  end: number;
  channel: number;
}

interface GeneratedHearing {
  trmPath: string;
  durationSec: number;
  words: HearingWord[];
  /** Spans in which two talkers speak at once. */
  overlaps: { start: number; end: number }[];
  /** The speech service's output for the first unit (every unit of the hearing, since turns repeat). */
  recognition: { segments: { start: number; end: number; text: string; words: { word: string; start: number; end: number; score: number }[] }[] };
}

/** A small seeded generator (mulberry32): the same hearing on every run. */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** The 16-bit samples of a mono WAV file's data chunk, as floats. */
function wavSamples(path: string): { rate: number; samples: Float32Array } {
  const bytes = readFileSync(path);
  const rate = bytes.readUInt32LE(24);
  let at = 12;
  while (at + 8 <= bytes.length && bytes.toString("ascii", at, at + 4) !== "data") at += 8 + bytes.readUInt32LE(at + 4);
  const start = at + 8;
  const count = Math.floor((bytes.length - start) / 2);
  const samples = new Float32Array(count);
  for (let i = 0; i < count; i++) samples[i] = bytes.readInt16LE(start + 2 * i) / 32768;
  return { rate, samples };
}

/** Samples [first, last] at the hearing's rate. */
function resampled(samples: Float32Array, rate: number, first: number, last: number): Float32Array {
  const ratio = HEARING_SAMPLE_RATE / rate;
  const out = new Float32Array(Math.ceil((last - first + 1) * ratio));
  for (let i = 0; i < out.length; i++) {
    const x = first + i / ratio;
    const k = Math.floor(x);
    const next = Math.min(last, k + 1);
    out[i] = samples[k] + (samples[next] - samples[k]) * (x - k);
  }
  return out;
}

/** What a talker says in one go: its samples and the spans of its words within them. */
interface Utterance {
  clip: Float32Array;
  words: { word: string; start: number; end: number }[];
}

/** A word in one voice at the hearing's rate, its leading and trailing silence cut. */
function spokenWord(folder: string, word: string, voice: string): Utterance {
  const path = join(folder, "word.wav");
  execFileSync("espeak-ng", ["-v", voice, "-s", "165", "-w", path, word]);
  const { rate, samples } = wavSamples(path);
  let first = samples.findIndex((v) => Math.abs(v) > 0.01);
  let last = samples.length - 1;
  while (last > first && Math.abs(samples[last]) <= 0.01) last--;
  if (first < 0) first = 0;
  const clip = resampled(samples, rate, first, last);
  return { clip, words: [{ word, start: 0, end: clip.length / HEARING_SAMPLE_RATE }] };
}

/** A recording of pocketsphinx-testdata (16 kHz WAV, or headerless 16-bit PCM) as floats. */
function recordedSamples(path: string): { rate: number; samples: Float32Array } {
  if (path.endsWith(".wav")) return wavSamples(path);
  const bytes = readFileSync(path);
  const samples = new Float32Array(Math.floor(bytes.length / 2));
  for (let i = 0; i < samples.length; i++) samples[i] = bytes.readInt16LE(2 * i) / 32768;
  return { rate: 16000, samples };
}

/**
 * A recorded utterance cut into word-like runs: stretches of 20 ms frames above a tenth of its
 * loud frames' level, joined across pauses under 150 ms, at least 100 ms long. Each run is named
 * after a word of the vocabulary, which the fake service then says was spoken there.
 */
function recordedUtterance(path: string, name: () => string): Utterance {
  const { rate, samples } = recordedSamples(path);
  const frame = Math.round(rate * 0.02);
  const levels: number[] = [];
  for (let at = 0; at + frame <= samples.length; at += frame) {
    let sum = 0;
    for (let i = at; i < at + frame; i++) sum += samples[i] * samples[i];
    levels.push(Math.sqrt(sum / frame));
  }
  const loud = levels.slice().sort((a, b) => a - b)[Math.floor(levels.length * 0.95)] ?? 0;
  const runs: { from: number; to: number }[] = [];
  levels.forEach((level, f) => {
    if (level < loud / 10) return;
    const last = runs.at(-1);
    if (last && f - last.to <= 7) last.to = f + 1;
    else runs.push({ from: f, to: f + 1 });
  });
  const first = runs[0]?.from ?? 0;
  const last = runs.at(-1)?.to ?? levels.length;
  const clip = resampled(samples, rate, first * frame, Math.min(samples.length - 1, last * frame));
  const seconds = (f: number) => ((f - first) * frame) / rate;
  const words = runs.filter((r) => r.to - r.from >= 5).map((r) => ({ word: name(), start: seconds(r.from), end: seconds(r.to) }));
  return { clip, words };
}

interface Placed {
  clip: Float32Array;
  channel: number;
  startSample: number;
}

/** The turns of one unit: who speaks which words when, and the utterances that say them. */
function planUnit(next: () => number, talkers: Utterance[][]): { words: HearingWord[]; clips: Placed[]; turns: { start: number; end: number; channel: number }[] } {
  const words: HearingWord[] = [];
  const clips: Placed[] = [];
  const turns: { start: number; end: number; channel: number }[] = [];
  let t = 1;
  let channel = 0;
  for (;;) {
    const length = 3 + next() * 7;
    // a recorded utterance may run several seconds past the turn's length
    if (t + length > UNIT_SEC - 20) break;
    const start = t;
    while (t - start < length) {
      const utterance = talkers[channel][Math.floor(next() * talkers[channel].length)];
      const seconds = utterance.clip.length / HEARING_SAMPLE_RATE;
      clips.push({ clip: utterance.clip, channel, startSample: Math.round(t * HEARING_SAMPLE_RATE) });
      for (const w of utterance.words) words.push({ word: w.word, start: t + w.start, end: t + w.end, channel });
      t += seconds + 0.06 + next() * 0.1;
    }
    turns.push({ start, end: t, channel });
    channel = (channel + 1 + Math.floor(next() * 3)) % 4;
    // one turn in ten starts before the last has ended
    t = next() < 0.1 ? t - 0.5 - next() : t + 0.3 + next() * 0.7;
  }
  return { words, clips, turns };
}

/** Spans where turns of different channels meet. */
function overlapsOf(turns: readonly { start: number; end: number; channel: number }[]) {
  const spans: { start: number; end: number }[] = [];
  for (let i = 0; i < turns.length; i++)
    for (let j = i + 1; j < turns.length && turns[j].start < turns[i].end; j++)
      if (turns[j].channel !== turns[i].channel) spans.push({ start: turns[j].start, end: Math.min(turns[i].end, turns[j].end) });
  return spans;
}

/** The talkers' utterances: espeak-ng's voices saying each word of the vocabulary, or recorded speech. */
function talkersOf(folder: string, room: Room, next: () => number): Utterance[][] {
  if (!room.recorded) return VOICES.map((voice) => VOCABULARY.map((word) => spokenWord(folder, word, voice)));
  // never the same word twice running: the cleanup takes a repeated word for a stammer
  let last = "";
  const name = () => {
    let word = last;
    while (word === last) word = VOCABULARY[Math.floor(next() * VOCABULARY.length)];
    last = word;
    return word;
  };
  return RECORDED_TALKERS.map((files) => files.map((file) => recordedUtterance(join(RECORDED_SPEECH, file), name)));
}

/** A source of room tone at its RMS level: white hiss, brown rumble, 50 Hz mains hum, or an air conditioner's low roar. */
function roomToneSource(tone: RoomTone | undefined, next: () => number): () => number {
  if (!tone) return () => (next() - 0.5) * ROOM_TONE;
  const rms = 10 ** (tone.dbfs / 20);
  const white = () => (next() - 0.5) * Math.sqrt(12);
  if (tone.kind === "white") return () => white() * rms;
  if (tone.kind === "hum") {
    let n = 0;
    return () => {
      const t = n++ / HEARING_SAMPLE_RATE;
      // harmonics at 0.8, 0.5 and 0.33: an RMS of 0.707, times √2
      return rms * Math.SQRT2 * (0.8 * Math.sin(2 * Math.PI * 50 * t) + 0.5 * Math.sin(2 * Math.PI * 100 * t) + 0.33 * Math.sin(2 * Math.PI * 150 * t));
    };
  }
  // brown: white noise through a one-pole low-pass at 7 Hz (falling 6 dB an octave above); rumble:
  // the same at 80 Hz, an air conditioner's roar. Unit variance in, (1 − a) / (1 + a) out.
  const a = 1 - (2 * Math.PI * (tone.kind === "brown" ? 7 : 80)) / HEARING_SAMPLE_RATE;
  const spread = Math.sqrt((1 - a) / (1 + a));
  let y = 0;
  return () => {
    y = a * y + (1 - a) * white();
    return (y / spread) * rms;
  };
}

/** Writes the hearing as a 4.0 AAC recording in an MP4 container named ".trm" into `folder`. */
export async function generateHearing(folder: string, minutes: number, seed = 7, room: Room = {}): Promise<GeneratedHearing> {
  const next = random(seed);
  const unit = planUnit(next, talkersOf(folder, room, next));
  const durationSec = minutes * 60;
  // each listener hears each other talker 18–24 dB down, at once, unless the room says otherwise
  const gain = [0, 1, 2, 3].map((listener) => 10 ** ((room.gainDb?.[listener] ?? 0) / 20));
  const bleed = [0, 1, 2, 3].map((listener) =>
    [0, 1, 2, 3].map((talker) => ({ level: gain[listener] * (listener === talker ? 1 : 10 ** (-(18 + next() * 6) / 20)), delay: 0 })),
  );
  for (const c of room.crossTalk ?? []) bleed[c.listener][c.talker] = { level: gain[c.listener] * 10 ** (c.db / 20), delay: Math.round((c.delayMs / 1000) * HEARING_SAMPLE_RATE) };
  const tones = [0, 1, 2, 3].map((listener) => roomToneSource(room.tones?.[listener], next));

  const words: HearingWord[] = [];
  const placed: Placed[] = [];
  const turns: { start: number; end: number; channel: number }[] = [];
  for (let offset = 0; offset < durationSec; offset += UNIT_SEC) {
    for (const w of unit.words) if (offset + w.end <= durationSec - 0.5) words.push({ ...w, start: offset + w.start, end: offset + w.end });
    for (const c of unit.clips) if (offset + c.startSample / HEARING_SAMPLE_RATE < durationSec) placed.push({ ...c, startSample: c.startSample + Math.round(offset * HEARING_SAMPLE_RATE) });
    for (const turn of unit.turns) if (offset + turn.end <= durationSec) turns.push({ start: offset + turn.start, end: offset + turn.end, channel: turn.channel });
  }
  const firstUnit = unit.words.filter((w) => w.end <= Math.min(durationSec, UNIT_SEC) - 0.5);
  const recognition = {
    segments: unit.turns
      .map((turn) => firstUnit.filter((w) => w.start >= turn.start && w.end <= turn.end + 1e-9 && w.channel === turn.channel))
      .filter((list) => list.length > 0)
      .map((list) => ({
        start: list[0].start,
        end: list.at(-1)!.end,
        text: list.map((w) => w.word).join(" "),
        words: list.map((w) => ({ word: w.word, start: w.start, end: w.end, score: 0.9 })),
      })),
  };

  const trmPath = join(folder, `court_20240131-0915_${minutes}min.trm`);
  const encoder = spawn("ffmpeg", ["-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", String(HEARING_SAMPLE_RATE), "-ac", "4", "-i", "pipe:0",
    "-af", "channelmap=map=0|1|2|3:channel_layout=4.0", "-c:a", "aac", "-b:a", "192k", "-f", "mp4", trmPath], { stdio: ["pipe", "ignore", "inherit"] });
  const ended = new Promise<void>((done, failed) => encoder.on("exit", (code) => (code === 0 ? done() : failed(new Error(`ffmpeg exited with ${code}`)))));
  const total = Math.round(durationSec * HEARING_SAMPLE_RATE);
  const block = HEARING_SAMPLE_RATE * 10;
  const longestDelay = Math.max(0, ...bleed.flat().map((b) => b.delay));
  let first = 0;
  for (let b0 = 0; b0 < total; b0 += block) {
    const n = Math.min(block, total - b0);
    const mix = new Float32Array(n * 4);
    for (let i = 0; i < n; i++) for (let listener = 0; listener < 4; listener++) mix[i * 4 + listener] = tones[listener]() * gain[listener];
    while (first < placed.length && placed[first].startSample + placed[first].clip.length + longestDelay <= b0) first++;
    for (let p = first; p < placed.length && placed[p].startSample < b0 + n; p++) {
      const { clip, channel, startSample } = placed[p];
      for (let listener = 0; listener < 4; listener++) {
        const { level, delay } = bleed[listener][channel];
        const from = Math.max(0, b0 - startSample - delay);
        const to = Math.min(clip.length, b0 + n - startSample - delay);
        for (let k = from; k < to; k++) mix[(startSample + delay + k - b0) * 4 + listener] += clip[k] * level;
      }
    }
    const pcm = new Int16Array(mix.length);
    for (let i = 0; i < mix.length; i++) pcm[i] = Math.max(-32768, Math.min(32767, Math.round(mix[i] * 32767)));
    if (!encoder.stdin.write(Buffer.from(pcm.buffer))) await new Promise((drained) => encoder.stdin.once("drain", drained));
  }
  encoder.stdin.end();
  await ended;
  return { trmPath, durationSec, words, overlaps: overlapsOf(turns), recognition };
}

const spoken = (text: string) => text.toLowerCase().replace(/[^a-z']/g, "");

/** The saved words scored against the truth: the share kept, and the share on the right channel outside and inside overlaps. */
export function scoreSavedWords(saved: readonly { word: string; start: number; end: number; channel?: number }[], hearing: GeneratedHearing) {
  const inOverlap = (w: HearingWord) => hearing.overlaps.some((o) => w.start < o.end && w.end > o.start);
  const pending = saved.filter((w) => spoken(w.word) !== "").slice().sort((a, b) => a.start - b.start);
  const used = new Set<number>();
  let from = 0;
  const tally = { kept: 0, outside: 0, outsideRight: 0, inside: 0, insideRight: 0 };
  for (const truth of hearing.words) {
    const middle = (truth.start + truth.end) / 2;
    while (from < pending.length && pending[from].end < truth.start - 2) from++;
    let match = -1;
    for (let i = from; i < pending.length && pending[i].start < truth.end + 2; i++) {
      if (used.has(i) || spoken(pending[i].word) !== truth.word) continue;
      if (match < 0 || Math.abs((pending[i].start + pending[i].end) / 2 - middle) < Math.abs((pending[match].start + pending[match].end) / 2 - middle)) match = i;
    }
    if (match < 0) continue;
    used.add(match);
    tally.kept++;
    const right = pending[match].channel === truth.channel ? 1 : 0;
    if (inOverlap(truth)) {
      tally.inside++;
      tally.insideRight += right;
    } else {
      tally.outside++;
      tally.outsideRight += right;
    }
  }
  return {
    words: hearing.words.length,
    wordsKept: tally.kept / hearing.words.length,
    rightChannelOutsideOverlaps: tally.outside > 0 ? tally.outsideRight / tally.outside : 0,
    rightChannelInsideOverlaps: tally.inside > 0 ? tally.insideRight / tally.inside : 0,
  };
}

/**
 * Runs the default recipe over a recording as an import does (library copy, the split left to the
 * recipe): the run's error, the saved words, each step's time, and the split's channel files.
 */
export async function runDefaultRecipe(
  path: string,
): Promise<{ error?: string; words: WordJson[]; stepMs: Record<string, number>; channelPaths: string[]; speakerStrategy?: unknown }> {
  const id = await processAudioFiles({ files: [path], metadata: { knownSpeakers: [] }, copySourceAudioToLibrary: true, skipTrmBackgroundSplit: true } as never);
  const engine = new RecipeEngine();
  for (const recipe of createBuiltInRecipes()) engine.registerRecipe(recipe);
  const result = await engine.executeRecipe("default-transcription", [path], { executionId: id });
  const stepMs = Object.fromEntries(result.stepResults.map((step) => [step.stepId, step.executionTime ?? 0]));
  const chunker = result.stepResults.find((step) => step.stepId === "multi-trm-channel-chunker");
  const channelPaths = (chunker?.metadata?.joinedChannelPaths as string[] | undefined) ?? [];
  const speakerStrategy = result.stepResults.find((step) => step.stepId === "channel-based-speaker-assignment")?.metadata?.speakerStrategy;
  // the save step's output: the words it wrote to the row
  return { error: result.error, words: Array.isArray(result.data) ? (result.data as WordJson[]) : [], stepMs, channelPaths, speakerStrategy };
}
