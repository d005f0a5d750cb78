#!/bin/sh
# The crate documentation (src/lib.rs, under "What the derive generates")
# shows a file and what zintel-expand prints after its first item. This runs
# zintel-expand on that file and checks that it prints the file as written
# with exactly that text after the item's closing line, so the example
# follows the tool when the expansion changes.
# usage: doc_expansion.sh ZINTEL_EXPAND SRC_LIB_RS
set -eu
expand=$1
lib=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The section's first fence is the file, the `text` fence after it the
# expansion; doc lines lose their `//! ` (or a bare `//!`).
awk -v input="$work/input.rs" -v shown="$work/expansion.rs" '
  /^\/\/! # / { on = ($0 == "//! # What the derive generates") ; if (on) state = 0; next }
  !on { next }
  { line = $0; sub(/^\/\/! ?/, "", line) }
  state == 0 && line == "```" { state = 1; next }
  state == 1 && line == "```" { state = 2; next }
  state == 1 { print line > input; next }
  state == 2 && line == "```text" { state = 3; next }
  state == 3 && line == "```" { state = 4; next }
  state == 3 { print line > shown; next }
' "$lib"
for part in input.rs expansion.rs; do
  [ -s "$work/$part" ] || {
    echo "doc_expansion: no $part in the section \"What the derive generates\" of $lib" >&2
    exit 1
  }
done

awk -v shown="$work/expansion.rs" '
  { print }
  !done && $0 == "}" { while ((getline l < shown) > 0) print l; done = 1 }
' "$work/input.rs" >"$work/expected.rs"
"$expand" "$work/input.rs" >"$work/printed.rs"
if ! diff -u "$work/expected.rs" "$work/printed.rs"; then
  echo "doc_expansion: the expansion in $lib is not what zintel-expand prints (diff above: - the docs, + the tool)" >&2
  exit 1
fi
echo "doc_expansion: the documented expansion is what zintel-expand prints"
