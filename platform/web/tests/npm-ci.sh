#!/bin/sh
# Installs the test's locked npm packages into DEST with npm ci, from the
# lock file in SRC. Skips the install when DEST already holds exactly that
# lock's packages, so the registry is asked only when the lock changes.
set -eu
src=$1
dest=$2
command -v npm >/dev/null 2>&1 || { echo "npm-ci: npm not found: install Debian's npm (scripts/install-deps)" >&2; exit 1; }
mkdir -p "$dest"
if cmp -s "$src/package-lock.json" "$dest/installed-lock.json" && [ -d "$dest/node_modules" ]; then
    exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
rm -f "$dest/installed-lock.json"
(cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund)
cp "$src/package-lock.json" "$dest/installed-lock.json"
