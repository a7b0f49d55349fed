# Sourced by the shell tests that hold each case of a series to the same
# case run alone: the batch run of a deck and the cutting of one case out of
# its numeric output. Needs program_folder.sh sourced first (for `fail`).

# run <deck>: its numeric output in data/<deck>.TNO
run() {
  printf '%s /T\n' "$1" > jobs.bat
  ./tarnwick @jobs.bat > log.txt 2>&1 || fail "$1: exit status $?"
  [ -s "data/${1%.ckt}.TNO" ] || fail "$1: no numeric output"
}

# case_body <file> <n>: the n-th case from its operating point to the end of
# its printed rows (the case's heading and the blank lines after it left out).
case_body() {
  awk -v want="$2" '
    /^DC Operating Point Voltages/ { n++ }
    /^\*\*\*\*\*\*\*\*/ && n == want { exit }
    n != want { next }
    { sub(/\r$/, "") }
    /^$/ { blank++; next }
    { while (blank > 0) { print ""; blank-- } print }' "$1"
}
