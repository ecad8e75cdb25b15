# cmake -DROOT=<folder> -DOUT=<file.cpp> -P embed_assets.cmake
# Writes the asset table: every file below ROOT, keyed by its path from ROOT with a leading "/".
# The bytes are pulled in by the assembler (.incbin), so large bundles cost no compile time; each
# file's digest is written beside it so a compiler cache never reuses an object built from older
# contents of the same path.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT files)

function(c_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(asm "")
set(decls "")
set(rows "")
set(i 0)
foreach(rel IN LISTS files)
  file(SHA256 "${ROOT}/${rel}" digest)
  c_string(abs "${ROOT}/${rel}")
  c_string(key "/${rel}")
  string(APPEND asm "    \"# sha256 ${digest}\\n\"\n")
  string(APPEND asm "    \".global tavik_asset_${i}, tavik_asset_${i}_end\\n\"\n")
  string(APPEND asm "    \".hidden tavik_asset_${i}, tavik_asset_${i}_end\\n\"\n")
  string(APPEND asm "    \"tavik_asset_${i}:\\n\"\n")
  string(APPEND asm "    \".incbin \\\"${abs}\\\"\\n\"\n")
  string(APPEND asm "    \"tavik_asset_${i}_end:\\n\"\n")
  string(APPEND decls "extern \"C\" const char tavik_asset_${i}[], tavik_asset_${i}_end[];\n")
  string(APPEND rows "    {\"${key}\", {tavik_asset_${i}, static_cast<size_t>(tavik_asset_${i}_end - tavik_asset_${i})}},\n")
  math(EXPR i "${i} + 1")
endforeach()

set(text "// Generated from ${ROOT}; do not edit.\n#include \"platform/assets/assets.hpp\"\n\n")
string(APPEND text "asm(\".section .rodata.tavik_assets,\\\"a\\\"\\n\"\n${asm}    \".previous\\n\");\n\n")
string(APPEND text "${decls}\nnamespace platform::assets {\nnamespace {\nconst Asset kAssets[] = {\n${rows}};\n}  // namespace\n\n")
string(APPEND text "std::span<const Asset> embedded_assets() { return kAssets; }\n}  // namespace platform::assets\n")
file(WRITE "${OUT}" "${text}")
