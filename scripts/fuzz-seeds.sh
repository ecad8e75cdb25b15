#!/usr/bin/env bash
# Writes the seed corpora of scripts/fuzz.sh into the folder given, one folder per target's corpus.
# The package seeds are a package the application itself wrote (through tavik-invoke of the build
# in BUILD_DIR, from a generated tone) when that build is there, else one of the same layout
# written here; the others are what the application sends and receives.
set -euo pipefail
out="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
mkdir -p "$out"/{fls,docx,media,package,url,json,speech,cloud}

cat > "$out/fls/hearing.fls" <<'FLS'
<fls><session><location>Court 3</location><date>2024-03-05</date>
<description>
Magistrate J. Citizen
Pros Sgt A. Brown
CO M. Lee
MON T. Nguyen
</description></session>
<note><time>10:02:15</time><speaker>Clerk</speaker><text>Matter: 2024/00123</text></note>
<note><time>10:05:00</time><text>Seq 1 charge of theft</text></note>
</fls>
FLS
# A small document both as an archive (odd first byte) and as markup.
xml='<?xml version="1.0"?><w:document><w:body><w:p><w:pPr><w:jc/></w:pPr><w:r><w:t>Tom &amp; Jerry</w:t><w:br/><w:t>&lt;x&gt;</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>'
printf '\x00%s' "$xml" > "$out/docx/markup"
python3 - "$xml" "$out/docx/archive" <<'PY'
import io, sys, zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("word/document.xml", sys.argv[1])
open(sys.argv[2], "wb").write(b"\x01" + buf.getvalue())
PY

# A player's request for a range of a recording, for a file of 1 MB (the first eight bytes).
python3 - "$out/media" <<'PY'
import struct, sys
head = (b"GET /file?path=%2Fhome%2Fme%2Fhearing.flac HTTP/1.1\r\nHost: 127.0.0.1:17620\r\n"
        b"Range: bytes=0-1023\r\nx-tavik-secret: s\r\n\r\n")
for name, range_ in [("first", b"bytes=0-1023"), ("suffix", b"bytes=-500"), ("open", b"bytes=1000-")]:
    open(f"{sys.argv[1]}/{name}", "wb").write(struct.pack("<Q", 1 << 20) + head.replace(b"bytes=0-1023", range_))
PY

printf '%s' 'https://api.replicate.com/v1/predictions/p1?x=%20y#z' > "$out/url/service"
printf '%s' 'file:///home/me/Hearings/b%20c.tavik' > "$out/url/file"
printf '%s' 'http://[::1]:17620/../a/./b?c' > "$out/url/loopback"

# What the speech service answers: a prediction read, and an error echoing a request.
cat > "$out/speech/prediction" <<'JSON'
{"id":"p1","status":"succeeded","created_at":"2026-01-01T00:00:00.000Z","started_at":null,"completed_at":"2026-01-01T00:01:05.250Z","error":null,"metrics":{"predict_time":61.2},"usage":{"total_cost":0.04},"output":{"segments":[{"start":0.5,"end":1.4,"text":"Good morning","speaker":"SPEAKER_00","words":[{"word":"Good","start":0.5,"end":0.8,"score":0.9,"speaker":"SPEAKER_00"},{"word":"morning","start":0.9,"end":1.4,"score":0.8,"speaker":"SPEAKER_00"}]}]}}
JSON
printf '%s' '{"detail":"bad token r8_h\/online_TOKEN","input":{"huggingface_access_token":"\u0068f_x\/y_SECRET"}}' > "$out/speech/echo"
# What the cloud answers: a record, and an error.
printf '%s' '{"status":"linked","code":"ABC-123","expiresAt":"2026-01-01T00:10:00Z"}' > "$out/cloud/record"
printf '%s' '{"error":"unauthorized","message":"key mk_live\/KEY is revoked"}' > "$out/cloud/error"

# A package, its manifest and its transcript (first byte 0, 1 and 2: see package_reader_fuzz).
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
package=""
if [ -x "$build/core/tavik-invoke" ] && command -v ffmpeg >/dev/null; then
  ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=330:duration=1 "$work/hearing.mp3"
  request='{"request":{"files":["'"$work"'/hearing.mp3"],"metadata":{"knownSpeakers":[]}}}'
  if id="$(HOME="$work/home" TMPDIR="$work" "$build/core/tavik-invoke" process_audio_files "$request" 2>/dev/null)" &&
     HOME="$work/home" TMPDIR="$work" "$build/core/tavik-invoke" sync_tavik_document "{\"transcriptId\":$id}" >/dev/null 2>&1; then
    package="$work/hearing.tavik"
  fi
fi
if [ -z "$package" ]; then
  package="$work/hearing.tavik"
  python3 - "$package" <<'PY'
import json, sys, zipfile
words = [{"word": "Good", "start": 0.5, "end": 0.8, "speaker": "SPEAKER_00", "channel": 0},
         {"word": "morning", "start": 0.9, "end": 1.4, "speaker": "Judge Lee\u200b"}]
transcript = {"version": 2, "audioPath": "/home/me/hearing.mp3", "words": words, "paragraphs": [],
              "channelConfig": [{"index": 0, "label": "Judge Lee"}], "status": "COMPLETED"}
manifest = {"kind": "tavik-package", "version": 2, "createdAt": "2026-01-01T00:00:00+00:00",
            "primaryAudioEntry": "audio/hearing.flac",
            "assets": [{"entryPath": "audio/hearing.flac", "kind": "flac", "channels": 1}]}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("manifest.json", json.dumps(manifest, indent=2))
    z.writestr("transcript.json", json.dumps(transcript, indent=2))
    z.writestr("audio/hearing.flac", b"fLaC")
PY
fi
# The archive seed holds the two entries the readers under test read, as written.
python3 - "$package" "$out/package" "$out/json" <<'PY'
import io, sys, zipfile
src, out, json_out = sys.argv[1:]
buf = io.BytesIO()
with zipfile.ZipFile(src) as z:
    manifest, transcript = z.read("manifest.json"), z.read("transcript.json")
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as small:
    small.writestr("manifest.json", manifest)
    small.writestr("transcript.json", transcript)
open(f"{out}/archive", "wb").write(b"\x00" + buf.getvalue())
open(f"{out}/manifest", "wb").write(b"\x01" + manifest)
open(f"{out}/transcript", "wb").write(b"\x02" + transcript[:60000])
open(f"{json_out}/transcript.json", "wb").write(transcript[:60000])
open(f"{json_out}/manifest.json", "wb").write(manifest)
PY
