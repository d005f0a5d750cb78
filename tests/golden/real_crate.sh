#!/bin/sh
# `zintel-expand --check` over a real crate's sources: Debian's packaged
# humantime, whose error enums document every variant, many in several
# paragraphs. A copy of it gets `#[derive(zintel::Display)]` on each
# `pub enum …Error`; the check must report what EXPECTED lists (each abort
# at its blank doc line, the style lints with --style) and fail, and pass
# once the enums carry `#[ignore_extra_doc_attributes]`.
# usage: real_crate.sh ZINTEL_EXPAND CRATE_DIR EXPECTED
# Exit status 77 (a skipped test for ctest) when CRATE_DIR is not installed.
set -eu
expand=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
crate=$2
expected=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
if [ ! -f "$crate/Cargo.toml" ]; then
  echo "real_crate: $crate is not installed (Debian's librust-humantime-dev); skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$crate" "$work/crate"
cd "$work/crate"
derives=$(grep -l '^pub enum [A-Za-z]*Error\b' -r src | sort)
[ -n "$derives" ] || { echo "real_crate: no error enum in $crate" >&2; exit 1; }
for file in $derives; do
  sed -i 's/^pub enum \([A-Za-z]*Error\)\b/#[derive(zintel::Display)]\npub enum \1/' "$file"
done

status=0
"$expand" --check --style . 2>"$work/got" || status=$?
if [ "$status" != 1 ] || ! diff -u "$expected" "$work/got"; then
  echo "real_crate: --check --style on $crate exited with $status (expected 1) or printed other diagnostics (diff above: - expected, + got)" >&2
  exit 1
fi

for file in $derives; do
  sed -i 's/^#\[derive(zintel::Display)\]$/&\n#[ignore_extra_doc_attributes]/' "$file"
done
if ! "$expand" --check . 2>"$work/got"; then
  cat "$work/got" >&2
  echo "real_crate: --check failed with #[ignore_extra_doc_attributes] on the enums" >&2
  exit 1
fi
echo "real_crate: $(tail -n 1 "$work/got")"
