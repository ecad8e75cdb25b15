/*
 * Holds the package format's description as one Markdown text compiled into the program, the text
 * that by its own account stands in each package as TAVIK-FORMAT.md. There is no logic here: the
 * constant is a view of a string literal, so it needs no setup, owns nothing and stays valid for
 * the whole run. The text repeats by hand what other code decides, such as the entry paths in
 * entry_paths.hpp, and nothing at build time ties the two together. A change to the layout, the
 * manifest keys or a view's rules therefore has to be made here as well.
 */
#include "package/format_description.hpp"

namespace tavik_package {
// The TAVIKFORMAT delimiter is needed: the manifest example's "url" value ends in a parenthesis
// followed by a quote, which would close a plain raw string there. Everything between the
// delimiters is content, so quotes stand unescaped, a C++ comment would become part of the text,
// and indentation counts. The text starts at the # with no blank line before it and ends with one
// line break. The view's length is taken up to the first NUL, so none may be put in. The format
// version 2.3.0 is spelled in the head, the manifest example and the field table; change all three
// together.
const std::string_view kFormatDescription = R"TAVIKFORMAT(# TAVIK Open Transcript Container Format

- Format version: 2.3.0
- File extension: `.tavik`
- Media type: `application/x-tavik-package` (proposed vendor type: `application/vnd.tavik+zip`)

A `.tavik` file is a ZIP archive that bundles a recording's audio, a canonical word-level
transcript and views derived from it, so that any tool can use the recording: a media player, a
word processor, a web browser or a program of your own.

## 2. Goals

- **Self-contained interchange.** One file carries the audio, the transcript and everything needed
  to read or play them.
- **Graceful degradation.** Every common tool finds a ready-made view: subtitles for media players,
  a Word document for word processors, an HTML page for browsers, JSON for custom tools.
- **Full fidelity in the application.** Review state, channel labels, notes and processing
  metadata travel with the transcript and come back when the package is opened again.
- **Discoverability.** `README.md` and this description sit at the archive root.

## 3. Container layout

Entries stand in ascending byte order of their paths. Every entry is Deflate-compressed,
unencrypted, stamped with one UTC time per package and carries mode 0644 (launchers included).

| Entry | Required | Content |
|---|---|---|
| `README.md` | yes | quick start for people without the application |
| `TAVIK-FORMAT.md` | yes | this description |
| `manifest.json` | yes | the index (section 5) |
| `transcript.json` | yes | the canonical transcript (section 6) |
| `audio/*.flac` | yes | the audio (section 5, "Audio") |
| `audio/{name}.vtt`, `audio/{name}.srt` | yes | the subtitle views again, beside the primary audio entry |
| `launch/*.command`, `launch/*.bat` | yes | launchers for macOS and Windows |
| `views/transcript.vtt` | yes | WebVTT subtitles |
| `views/transcript.srt` | yes | SubRip subtitles |
| `views/transcript.docx` | yes | Word document |
| `views/player.html` | yes | offline player page |

A freshly written package of a four-channel recording holds, in this order: `README.md`,
`TAVIK-FORMAT.md`, `audio/ch01.flac` to `audio/ch04.flac`, `audio/recording_4ch.flac`,
`audio/recording_4ch.srt`, `audio/recording_4ch.vtt`, the six launchers, `manifest.json`,
`transcript.json`, `views/player.html`, `views/transcript.docx`, `views/transcript.srt`,
`views/transcript.vtt`. When a package is rewritten with unchanged audio, the previous package's
FLAC entries are carried over and stand after all other entries.

Version 1 packages hold only `manifest.json`, `transcript.json` and the audio. Importers still
accept them.

### Times and JSON text

- Times are RFC 3339 text in UTC with the offset written `+00:00` (never `Z`); the fraction of a
  second is left out when it is zero, otherwise it has 3, 6 or 9 digits.
- Typed records (the manifest, the transcript) list their keys in the order this description gives.
  Free-form values stored inside them (words, notes, metadata) list their keys in ascending byte
  order.
- Both JSON entries are pretty-printed with two spaces of indentation per level and no line break
  after the final closing brace. A float is the shortest decimal that reads back to the same value;
  a whole float keeps `.0`; a float that is not finite is `null`.

## 4. Detecting a package versus a sidecar

- A package is a ZIP archive: its first two bytes are `PK`. Readers test those bytes, never the
  extension.
- The deprecated JSON sidecar begins with `{`.
- The live document is the package `{stem}.tavik` kept beside the source audio `{stem}.{ext}`.

## 5. manifest.json

Example (values shortened):

```json
{
  "kind": "tavik-package",
  "formatVersion": "2.3.0",
  "version": 2,
  "createdAt": "2026-01-05T09:30:00+00:00",
  "spec": {
    "name": "TAVIK Open Transcript Container",
    "url": "(address of this description)"
  },
  "primaryAudioEntry": "audio/recording_4ch.flac",
  "primaryAudioOriginalPath": "/recordings/hearing.trm",
  "views": {
    "subtitlesVtt": "views/transcript.vtt",
    "subtitlesSrt": "views/transcript.srt",
    "document": "views/transcript.docx",
    "player": "views/player.html"
  },
  "audioFormat": {
    "codec": "flac",
    "channels": 4,
    "channelLayout": "4.0",
    "primaryEntry": "audio/recording_4ch.flac",
    "perChannelEntries": [
      "audio/ch01.flac",
      "audio/ch02.flac",
      "audio/ch03.flac",
      "audio/ch04.flac"
    ]
  },
  "recommendedApplications": [],
  "assets": [
    {
      "originalPath": "/recordings/hearing_ch1.wav",
      "entryPath": "audio/ch01.flac",
      "fileName": "ch01.flac"
    }
  ],
  "updatedAt": "2026-01-05T10:02:11.250+00:00",
  "audioFingerprint": "3f1c0a9e5b7d2468"
}
```

| Field | Meaning |
|---|---|
| `kind` | always `tavik-package` |
| `formatVersion` | the format version, `2.3.0` |
| `version` | the layout version: 2 (1 for the old three-part layout) |
| `createdAt` | when the package was first written; kept on every rewrite |
| `spec` | name and address of this description |
| `primaryAudioEntry` | the audio entry that plays by default |
| `primaryAudioOriginalPath` | the source audio the package was made from, when known |
| `views` | entry paths of the four views |
| `audioFormat` | codec, channel count, channel layout (left out for one channel), primary entry, per-channel entries (left out when there are none) |
| `recommendedApplications` | structured hints: which application opens which entry (`id`, `name`, `role`, `rank`, `platforms`, `opens`, and where known `installUrl`, `bundleId`, `executable`, `launcherScript`); left out when empty |
| `assets` | one record per FLAC entry: the file it came from, its entry path, its file name |
| `updatedAt` | when this copy was written; left out when unknown |
| `audioFingerprint` | identifies the source audio files; left out when unknown |

### Audio

All audio is FLAC at compression level 8, 16-bit samples.

- One channel or none readable, with a mixed file: `audio/mix.flac`.
- One channel or none readable, without a mixed file: `audio/{stem}.flac` from the source audio.
- Two or more channels: one mono `audio/ch01.flac`, `audio/ch02.flac`, … per channel, and a joined
  master `audio/recording_2ch.flac` (stereo), `audio/recording_3ch.flac` (3.0) or
  `audio/recording_4ch.flac` (4.0). The master is the primary entry. Its channels are the
  per-channel entries in order (front left, front right, then front centre and back centre). With
  five or more channels the 4.0 master holds channels 1 to 4; the others are only in their own
  entries.

### Without Tavik installed

1. Unzip the package.
2. Open the primary audio entry in a media player: the subtitle copies `{name}.vtt` and
   `{name}.srt` sit beside it and most players load them automatically. The same subtitles are in
   `views/transcript.vtt` and `views/transcript.srt`.
3. Or use a launcher: `Play in Browser`, `Open in VLC` and `Open Transcript in Word`, each as a
   `.command` (macOS) and a `.bat` (Windows) file under `launch/`. The `.command` files may need
   to be made executable after unzipping (`chmod +x launch/*.command`).
4. Or open `views/player.html` in a browser.
5. `README.md` says the same in short.

## 6. transcript.json

The canonical transcript. `version`, `audioPath` and `words` are always written; a reader should
accept a file that lacks any key and treat it as absent.

| Field | Type | Meaning |
|---|---|---|
| `version` | integer | the transcript schema version |
| `audioPath` | text | the source audio the transcript belongs to |
| `words` | array | the words (below) |

Optional fields, in the order they are written (each `null` when absent):

| Field | Type | Meaning |
|---|---|---|
| `paragraphs` | array | speaker paragraphs with `speaker`, `start`, `end`, optional `text` |
| `caseMetadata` | object | case title, number, court and similar details |
| `scheduledStartAt` | text | scheduled start of the hearing |
| `duration` | number | recording length in seconds |
| `selectionHistory` | array | review selections |
| `checkpoints` | array | review checkpoints |
| `stepResults` | array | processing steps, compacted |
| `recipeId` | text | the processing recipe |
| `recipeExecution` | object | recipe provenance (section 9) |
| `status` | text | processing status |
| `reviewerStatus` | text | review status |
| `progressPercent` | number | processing progress |
| `channelFiles` | object | per-channel and mixed audio files |
| `channelConfig` | object | channel labels and settings |
| `activityAnalysis` | object | speech activity per channel |
| `audioChunks` | array | chunk records of the audio |
| `waveformPeaks` | object | waveform peaks |
| `channelPeaks` | object | waveform peaks per channel |
| `notesJson` | value | notes |
| `overtalkRegions` | value | regions where speakers overlap |
| `editHistory` | value | edit history |
| `updatedAt` | text | last change of the transcript |
| `caseTitle` | text | the case title the user gave; left out when there is none |
| `caseDetails` | text | case details typed as plain text rather than an object; left out when there are none |

A word:

| Field | Type | Meaning |
|---|---|---|
| `start` | number | seconds from the recording start |
| `end` | number | seconds from the recording start |
| `word` | text | the token as recognised or edited |
| `speaker` | text | speaker id or display name (optional) |
| `channel` | integer | 0-based recorder channel (optional) |

Other keys of a word are kept as they are.

## 7. View generation rules

### WebVTT and SubRip

- Words are taken in order. A cue closes when the speaker label changes, when its text would grow
  beyond 84 bytes of UTF-8 (label prefix included), or when it would last longer than 4.0 seconds.
  A single word longer than either limit forms a cue of its own.
- The label is the trimmed speaker, else `Channel N` (the channel plus one), else `Speaker`. A cue
  reads `Label: words`, with the space before `, . ! ? ; :` removed.
- Times are `HH:MM:SS,mmm` (SubRip) and `HH:MM:SS.mmm` (WebVTT), rounded to the nearest millisecond;
  hours take more digits when needed. WebVTT has no cue identifiers, settings or styles.

### DOCX

One block per speaker paragraph (the stored paragraphs, or runs of words with one label), written
through the template, by default `{timestamp} {speakerName}: {text}`. Placeholders: `{speakerName}`,
`{text}`, `{timestamp}` (the paragraph start as `HH:MM:SS`, the fraction dropped), and `<newline>`
for a line break. Each line of the result is one Word paragraph; an optional empty paragraph
separates the blocks.

### Player page

`views/player.html` loads nothing from the network. It plays the primary audio entry and shows
`views/transcript.vtt` as its default subtitle track.

## 8. Sidecar format (deprecated)

Earlier versions kept `{stem}.tavik.json` beside the audio: one JSON object with the schema of
`transcript.json`, its `audioPath` pointing at the sibling audio. New versions write no sidecar.
When the live document is first written, a JSON file at its place is renamed to `{path}.bak`.

## 9. Live document sync (from version 2.2)

- The application's database stays the runtime index; the package is the document.
- Edits are debounced into package rewrites. Each rewrite replaces the whole file by a rename, so a
  reader never sees half a package.
- FLAC audio is encoded once and carried over while `audioFingerprint` is unchanged.
- Sharing a transcript copies the synced file.

### Recipe provenance (from version 2.3)

`recipeExecution` records the last processing recipe run:

```json
{
  "recipeName": "Court standard",
  "recipeId": "court-standard",
  "executionId": "6f1d2c4e-8a7b-4c3d-9e2f-1a0b9c8d7e6f",
  "startedAt": "2026-01-05T09:31:02+00:00",
  "provenance": { "executedRecipeId": "court-standard", "executedRecipeName": "Court standard" },
  "steps": [
    { "stepId": "transcribe", "status": "completed", "executionTime": 48210 }
  ],
  "completedAt": "2026-01-05T09:32:10+00:00",
  "totalExecutionTimeMs": 48210
}
```

## 10. Versioning policy

| | Version 1 | Version 2 |
|---|---|---|
| `manifest.json` `version` | 1 | 2 |
| `formatVersion` | absent | `2.x.y` |
| Audio | one file | FLAC: per channel plus master, or one file |
| Views, launchers, README, description | absent | present |
| Readers | still accepted | current |

Minor versions add optional fields only. A reader ignores keys it does not know.

## 11. Reading a package from another program

```python
import json, zipfile

with zipfile.ZipFile("hearing.tavik") as z:
    manifest = json.loads(z.read("manifest.json"))
    transcript = json.loads(z.read("transcript.json"))
    subtitles = z.read(manifest["views"]["subtitlesVtt"]).decode("utf-8")

for word in transcript["words"]:
    print(word["start"], word.get("speaker"), word["word"])
```

## 12. Test fixtures, related formats, terms

- **Test fixtures.** A test package is made from generated tones or synthetic speech; any archive
  that follows sections 3 to 6 is a valid fixture.
- **Related formats.** The cloud sync batch has a shape of its own and is not a package. Plain
  exported files (subtitles, Word documents) remain valid on their own.
- **Terms.** This description may be copied, implemented and redistributed freely, unchanged or
  adapted, by anyone.
)TAVIKFORMAT";
}  // namespace tavik_package
