#!/bin/sh
# Messages about bad input, through the real program's command line: each
# names what it is about (the file, the value, the frequency, the field), never
# an empty name or a bare floating-point fault, and shows the control bytes of
# a damaged file escaped rather than sending them to the terminal. Text whose
# lines end in a lone CR is read as any other text, tarn.dat included. A
# library path that is not a folder names its setting; a damaged older circuit
# names its line.
# Usage: honest_messages.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: honest_messages.sh <tarnwick binary> <source folder>}
top=${2:?usage: honest_messages.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

printf 'T\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1N 10N\n.END\n' > ok.ckt
timeout 120 ./tarnwick ok.ckt /T > first.txt 2>&1 || fail "a plain run failed: $(head -3 first.txt)"

# The two-port RC of the N-port tests, its first point changed.
cp "$top/tests/data/nport/rc-two-port.cir" .
touchstone() { # the first data line's replacement
  grep '^#' "$top/tests/data/nport/rc.s2p" > rc.s2p
  printf '%b\n' "$1" >> rc.s2p
  grep -v '^#' "$top/tests/data/nport/rc.s2p" | tail -n +2 >> rc.s2p
}

# case | deck and switch | what the output must hold (a fixed string)
while IFS='|' read -r case run said; do
  rm -f rc.s2p
  case $case in
    ts_huge) touchstone '900 1e300 0 0.5 0 0.5 0 0.5 0' ;;
    ts_escape) touchstone '900 0.5\0033[2J 0 0.5 0 0.5 0 0.5 0' ;;
    ts_cr_only) tr '\n' '\r' < "$top/tests/data/nport/rc.s2p" > rc.s2p ;;
    temp) printf 'T\nV1 1 0 1\nR1 1 0 1K\n.TEMP 1E300\n.TRAN 1N 10N\n.END\n' > temp.ckt ;;
  esac
  # shellcheck disable=SC2086
  timeout 120 ./tarnwick $run > out.txt 2>&1
  grep -aqF -- "$said" out.txt || fail "$case: the output does not hold \"$said\": $(grep -a 'Error\|Warning' out.txt | head -3)"
  grep -aq "Floating point\|'' \|in ''" out.txt && fail "$case: a message names nothing: $(grep -a 'Floating\|'"''"'' out.txt | head -2)"
  case $case in ts_huge) grep -aq "^Part:.X1" out.txt || fail "$case: the message does not name the part" ;; esac
  [ "$case" = ts_escape ] && grep -aq "$(printf '\033')" out.txt && fail "$case: a raw escape byte reached the output"
done <<'EOF'
ts_huge|rc-two-port.cir /A|/rc.s2p holds a number out of range: '1e300' at the frequency 900.
ts_escape|rc-two-port.cir /A|found '0.5\x1B[2J' in the file
ts_cr_only|rc-two-port.cir /A|Analysis run:        1 run, 2 curves
temp|temp.ckt /T|Illegal constant '1E300' in '1E300'.
EOF

# A tarn.dat whose lines end in a lone CR is read line by line: the values
# stay as they were and are saved as such.
sed -e 's/\r$//' -e 's/^ABSTOL=.*/ABSTOL=3pA/' tarn.dat | tr '\n' '\r' > cr.dat
mv cr.dat tarn.dat
timeout 120 ./tarnwick ok.ckt /T > cr.txt 2>&1 || fail "a run with a CR-only tarn.dat failed: $(grep -a Error cr.txt | head -2)"
grep -aq "$(printf '\376')" tarn.dat && fail "a CR-only tarn.dat was saved with joined values"
grep -aq '^ABSTOL=3pA.\{0,1\}$' tarn.dat ||
  fail "ABSTOL was not kept from a CR-only tarn.dat: $(grep -a ABSTOL tarn.dat | head -c 80)"

# A library path in tarn.dat that is not a folder (a pipe made here) is
# named with its setting, not only "Not a directory"; tarn.dat is put back.
cp tarn.dat keep.dat
mkfifo notafolder
sed "s|^ModelLibPath=.*|ModelLibPath=$home/notafolder|" keep.dat > tarn.dat
timeout 120 ./tarnwick ok.ckt /T > lib.txt 2>&1
grep -aqF "'NOM.LIB' cannot be found: the library path (ModelLibPath in tarn.dat) names '$home/notafolder', which is not a folder." lib.txt ||
  fail "a library path that is not a folder is not named: $(grep -a 'Error' lib.txt | head -2)"
cp keep.dat tarn.dat

# An older circuit file that is damaged, or cut short, names the line.
printf '5.03\r\nTarnwick V\r\nSomeone Else\r\n\r\n' > maker.cir
printf '5.02\r\nTarnwick V\r\nQuennard Software\r\n\r\n:**** fonts ****\r\n1\r\nArial\r\n:**** components ****\r\n1\r\nResistor\r\n0,20,20,0,0,0,1\r\nPART\r\n' > cut.cir
while IFS='|' read -r file said; do
  timeout 120 ./tarnwick "$file" /T > old.txt 2>&1
  grep -aqF "Bad format in loading file '$home/$file, $said'." old.txt ||
    fail "$file: the line is not named: $(grep -a 'Error' old.txt | head -2)"
done <<'EOF2'
maker.cir|line 3
cut.cir|cut short after line 12
EOF2

# Through a batch line, whose runs report into the batch log: an empty curve
# cell is named, not quoted as '', and a model card whose defaults leave the
# equations undefined names its model and parameter, not a floating-point fault.
# case | switch | what the log must hold (a fixed string)
while IFS='|' read -r case switch said; do
  case $case in
    digital_ac) # three gates and no analog node: the AC row is left without a Y expression
      printf '%s\n' 'digital ring' 'U0 STIM(1,1) $G_DPWR $G_DGND EN IO TIMESTEP=1N' '+ 0S 0 10NS 1' \
        'U1 NAND(2) $G_DPWR $G_DGND EN N3 N1 G IO' 'U2 INV $G_DPWR $G_DGND N1 N2 G IO' \
        'U3 INV $G_DPWR $G_DGND N2 N3 G IO' '.MODEL G UGATE (TPLHTY=1N TPHLTY=1N)' '.MODEL IO UIO' \
        '.TRAN 1U 1M 0 1U' '.PRINT TRAN D(N1)' '.END' > "$case.ckt" ;;
    bsim1*) # BSIM1 cards whose defaults leave the equations undefined: TOX, then K1, then MUZ of 0
      card=$(case $case in bsim1_tox) echo ' TOX=0.02' ;; bsim1_k1) echo ' TOX=0.02 K1=0.5' ;;
        bsim1_full) echo ' TOX=0.02 K1=0.5 MUZ=600' ;; esac)
      printf '%s\n' 'bsim1' 'VD D 0 1' 'VG G 0 0' 'M1 D G 0 0 BARE W=10U L=1U' ".MODEL BARE NMOS (LEVEL=4$card)" \
        '.TRAN 1N 10N' '.AC DEC 5 1K 1MEG' '.PRINT TRAN I(VD)' '.PRINT AC IM(VD)' '.END' > "$case.ckt" ;;
  esac
  printf '%s %s\n' "$case.ckt" "$switch" > job.bat
  rm -f job.DOC
  timeout 120 ./tarnwick @job.bat > out.txt 2>&1
  grep -aqF -- "$said" job.DOC || fail "$case: the batch log does not hold \"$said\": $(grep -a -A1 'Error' job.DOC | head -3)"
  grep -aq "Floating point\|in ''" job.DOC && fail "$case: a message names nothing: $(grep -a -A1 Error job.DOC | head -2)"
  case $case in
    bsim1_full) ;;
    bsim1*) grep -aq "Model:.BARE" job.DOC || fail "$case: the message does not name the model" ;;
  esac
done <<'EOF3'
digital_ac|/A|Missing expression in 'Y Expression of row 1'.
bsim1_bare|/T|TOX=0 Value must be greater than zero.
bsim1_bare_ac|/A|TOX=0 Value must be greater than zero.
bsim1_tox|/T|K1=0 Value must be greater than zero.
bsim1_k1|/T|MUZ=0 Value must be greater than zero.
bsim1_full|/T|bsim1_full.ckt     /T
EOF3

echo "$failed failed"
[ "$failed" -eq 0 ]
