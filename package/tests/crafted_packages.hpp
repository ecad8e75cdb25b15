#pragma once
// Packages shaped by a test, written by a small Python script: the entries of a real package
// ("base", less those named in "drop" or written again), a manifest naming the given "assets",
// the given raw "files" (from "data", or the file "dataFile"; a "link" one as a symbolic link, several under one name when listed so),
// and a "bomb": zeros of "bombBytes" declared as "bombDeclared" bytes (one kilobyte unless given),
// appended by hand.
#include <fmt/format.h>
#include <string>

#include "platform/json.hpp"
#include "tests/support/fake_programs.hpp"

namespace package_tests {
constexpr const char* kCraft = R"PY(
import json, struct, sys, warnings, zipfile, zlib
warnings.simplefilter("ignore")  # "Duplicate name": wanted here
out, spec = sys.argv[1], json.loads(sys.argv[2])
files = spec.get("files", [])
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    if "base" in spec:
        skip = set(spec.get("drop", [])) | {e["name"] for e in files}
        with zipfile.ZipFile(spec["base"]) as base:
            for info in base.infolist():
                if info.filename not in skip:
                    z.writestr(info, base.read(info))
    if "assets" in spec:
        manifest = {"kind": "tavik-package", "version": 2, "createdAt": "2026-01-01T00:00:00+00:00",
                    "primaryAudioEntry": spec["assets"][0]["entryPath"], "assets": spec["assets"]}
        z.writestr("manifest.json", json.dumps(manifest))
    for e in files:
        info = zipfile.ZipInfo(e["name"])
        info.compress_type = zipfile.ZIP_DEFLATED
        if e.get("link"):
            info.external_attr = (0o120777 << 16)
        z.writestr(info, open(e["dataFile"], "rb").read() if "dataFile" in e else e.get("data", "x"))
if "bomb" in spec:
    name, size, declared = spec["bomb"].encode(), spec["bombBytes"], spec.get("bombDeclared", 1024)
    comp, crc, data = zlib.compressobj(9, zlib.DEFLATED, -15), 0, bytearray()
    chunk = bytes(1 << 20)
    for _ in range(size >> 20):
        data += comp.compress(chunk); crc = zlib.crc32(chunk, crc)
    data += comp.flush()
    with open(out, "rb") as f: blob = f.read()
    eocd = blob.rfind(b"PK\x05\x06")
    count, cd_size, cd_off = struct.unpack("<HII", blob[eocd + 10:eocd + 20])
    local_off = cd_off
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 8, 0, 0, crc, len(data), declared, len(name), 0) + name
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(data), declared, len(name), 0, 0, 0,
                          0, 0, local_off) + name
    new_cd_off = local_off + len(local) + len(data)
    old_cd = blob[cd_off:cd_off + cd_size]
    eocd_new = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count + 1, count + 1, cd_size + len(central), new_cd_off, 0)
    with open(out, "wb") as f:
        f.write(blob[:cd_off] + local + bytes(data) + old_cd + central + eocd_new)
)PY";

// Writes the package `out` from `spec`; the script itself goes into `dir`.
inline void craft(const std::string& dir, const std::string& out, const platform::json& spec) {
    testing_support::write_file(dir + "/craft.py", kCraft);
    ASSERT_TRUE(testing_support::command_output(fmt::format("python3 '{}/craft.py' '{}' '{}'", dir, out, spec.dump())))
        << spec.dump();
}
}  // namespace package_tests
