#!/bin/sh
# Batch lines through the real program, off-screen: a line whose only
# switches are unknown or belong to the command line (/X, /SAVE) is an error
# naming the batch file and the line, and the batch ends with status 1; a
# line that prints the circuit and the plots of two analyses keeps every
# print in a file of its own: x.pdf (the circuit), x.tran.pdf and x.ac.pdf.
# Usage: batch_lines.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: batch_lines.sh <tarnwick binary> <source folder>}
top=${2:?usage: batch_lines.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

cp "$top/data/examples/rc-filter.cir" .
printf 'T\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1N 10N\n.END\n' > ok.ckt

# line | what is left of it
while IFS='|' read -r line rest; do
  printf '* switches alone\n%s\n' "$line" > jobs.bat
  timeout 300 ./tarnwick @jobs.bat > out.txt 2>&1
  status=$?
  [ $status -eq 1 ] || fail "'$line': exit status $status, not 1"
  grep -qF "$home/jobs.bat, line 2: Error in command line '$rest'." jobs.DOC ||
    fail "'$line': the line is not named in the log: $(cat jobs.DOC)"
done <<'EOF'
ok.ckt /X|/X
ok.ckt /SAVE|/SAVE
ok.ckt /T /X|/X
EOF

# Both plots and the circuit, each in its own file.
rm -f ./*.pdf
printf 'rc-filter.cir /T /A /PA /PC\n' > jobs.bat
timeout 300 ./tarnwick @jobs.bat > out.txt 2>&1 || fail "printing: exit status $?: $(grep -a Error out.txt jobs.DOC | head -3)"
for pdf in rc-filter.pdf rc-filter.tran.pdf rc-filter.ac.pdf; do
  [ "$(head -c 5 "$pdf" 2>/dev/null)" = "%PDF-" ] || fail "printing: no $pdf (the folder holds: $(ls ./*.pdf 2>/dev/null))"
done
[ "$(md5sum ./*.pdf | cut -d' ' -f1 | sort -u | wc -l)" -eq 3 ] || fail "printing: the three prints are not three files"

echo "$failed failed"
[ "$failed" -eq 0 ]
