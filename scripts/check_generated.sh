#!/usr/bin/env bash
# Runs every generator in tools/ on a copy of the tree and fails when its
# output differs from what is committed, so a hand edit of a generated file
# (or a generator change whose output was not committed) cannot slip in.
set -euo pipefail
cd "$(dirname "$0")/.."
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
(
  cd "$copy"
  /usr/bin/python3 tools/make_builtin_font.py
  /usr/bin/python3 tools/make_fonts.py
  /usr/bin/python3 tools/make_logo.py
  /usr/bin/python3 tools/make_samples.py data
  /usr/bin/python3 tools/make_frame_fuzz_seeds.py
) >/dev/null
status=0
while IFS= read -r -d '' file; do
  if ! cmp -s "$file" "$copy/$file"; then
    echo "check_generated: $file differs from what tools/ makes" >&2
    status=1
  fi
done < <(git ls-files -z data framlet/imaging/builtin_font.cpp valdor/shell/logo.cpp fuzz/corpus/fuzz_morph_frame)
[ $status -eq 0 ] && echo "check_generated: every generated file matches tools/"
exit $status
