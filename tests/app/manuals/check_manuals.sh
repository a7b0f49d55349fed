#!/bin/sh
# The manuals the build lays out: each PDF beside the programs is a whole PDF
# (its header and its end-of-file mark), has at least a page for each chapter
# of its source (every chapter starts a page), and its text holds every
# chapter's title. The tool that makes them leaves a manual it cannot make as
# it was (here: none), never half written.
# Usage: check_manuals.sh <program folder> <manual sources> <manualpdf>
set -u
usage="usage: check_manuals.sh <program folder> <manual sources> <manualpdf>"
programs=${1:?$usage}
sources=${2:?$usage}
tool=${3:?$usage}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "$*"
  failed=$((failed + 1))
}
for pair in UG.PDF:guide.md RM.PDF:reference.md; do
  pdf=$programs/${pair%%:*}
  md=$sources/${pair#*:}
  [ -s "$pdf" ] || { fail "not made: $pdf"; continue; }
  [ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "$pdf does not begin as a PDF"
  tail -c 32 "$pdf" | grep -q '%%EOF' || fail "$pdf is not whole (no end-of-file mark)"
  grep '^# ' "$md" | sed 's/^# //' > "$scratch/chapters"
  chapters=$(wc -l < "$scratch/chapters")
  [ "$chapters" -ge 2 ] || fail "$md has fewer than two chapters"
  pages=$(grep -a -c '/Type /Page$' "$pdf")
  [ "$pages" -ge "$chapters" ] || fail "$pdf has $pages page(s) for $chapters chapters"
  if command -v pdftotext > /dev/null; then
    # The layout joins f, i and l into ligatures; the text compares without them.
    pdftotext "$pdf" - | tr -d '\f' | sed 's/ﬁ/fi/g; s/ﬂ/fl/g; s/ﬀ/ff/g; s/ﬃ/ffi/g; s/ﬄ/ffl/g' > "$scratch/text"
    while read -r title; do
      grep -q -F -x "$title" "$scratch/text" || fail "$pdf lacks the chapter \"$title\""
    done < "$scratch/chapters"
  fi
done
# A source that cannot be read: a failure, and no file where the manual goes.
if ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$tool" "$scratch/X.PDF" "X" "$sources/guide.md" \
     "$scratch/missing.md" > "$scratch/tool.out" 2>&1; then
  fail "the tool made a manual of a missing source"
fi
grep -q 'cannot read' "$scratch/tool.out" || fail "the tool did not name the missing source: $(cat "$scratch/tool.out")"
[ ! -e "$scratch/X.PDF" ] || fail "the tool left a file for a manual it could not make"
ls "$scratch" | grep -q -v -x -e chapters -e text -e tool.out && fail "the tool left files behind: $(ls "$scratch")"
[ "$failed" -eq 0 ] || { echo "$failed check(s) failed"; exit 1; }
echo "the manuals hold every chapter"
