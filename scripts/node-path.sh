# Sourced by every script that runs Node. The interface's toolchain (the bundler and its native
# parts, Vitest, knip, Playwright) needs Node 20.19 or newer on the 20 line, 22.12 or newer after
# it; Debian 12's own Node is 18. Where the machine's Node is older, scripts/setup installs the
# version below from the npm registry's binary package into build/toolchain/node, and this file
# puts that folder first on PATH, so the build and every tier run the same Node.
tavik_node_version=22.24.0
tavik_npm_version=10.9.11
tavik_node_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/toolchain/node"

# True when `node` on PATH runs the interface's toolchain.
tavik_node_supported() {
  command -v node >/dev/null 2>&1 || return 1
  node -e '
    const [major, minor] = process.versions.node.split(".").map(Number);
    process.exit((major === 20 && minor >= 19) || (major === 22 && minor >= 12) || major >= 23 ? 0 : 1);
  ' 2>/dev/null
}

if [ -x "$tavik_node_dir/bin/node" ]; then
  case ":$PATH:" in *":$tavik_node_dir/bin:"*) ;; *) PATH="$tavik_node_dir/bin:$PATH" ;; esac
  export PATH
fi
