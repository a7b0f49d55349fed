# Helpers of the desktop stage (sourced by run.sh): the X display, the program
# in a scratch directory of its own, waits that always end, screenshots and the
# questions asked of them. Every wait polls with a time limit; nothing sleeps long.

# Set by run.sh: top (the source tree), program, pixels, work, shots.
program_pid=""
scratch=""
case_name=""
case_failed=0
last_shot=""

# ---- waiting ------------------------------------------------------------------------------
# Runs the command every 0.2 s until it succeeds; 1 when the seconds pass first.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.2
  done
}

# ---- the display --------------------------------------------------------------------------
# Xvfb on TW_DESKTOP_DISPLAY, or on a free number the server picks itself, and
# openbox on it; DISPLAY is exported.
# Two stages starting together can race for one display number: a start that
# fails is made again, up to three times.
start_display() {
  local try
  for try in 1 2 3; do
    start_display_once && return 0
    stop_display
    sleep 1
  done
  return 1
}

start_display_once() {
  if [[ -n ${TW_DESKTOP_DISPLAY:-} ]]; then
    Xvfb ":$TW_DESKTOP_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    DISPLAY=":$TW_DESKTOP_DISPLAY"
  else
    rm -f "$work/display-number"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display-number" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if ! wait_for 20 test -s "$work/display-number"; then
      echo "desktop: Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
      return 1
    fi
    DISPLAY=":$(head -n 1 "$work/display-number")"
  fi
  export DISPLAY
  if ! wait_for 20 xdpyinfo >/dev/null 2>&1; then
    echo "desktop: no X server answers on $DISPLAY: $(tail -n 3 "$work/xvfb.log")"
    return 1
  fi
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  if ! wait_for 20 wm_running; then
    echo "desktop: openbox did not take the display: $(tail -n 3 "$work/openbox.log")"
    return 1
  fi
  echo "desktop: display $DISPLAY with openbox"
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

stop_display() {
  [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  wm_pid="" xvfb_pid=""
}

# ---- cases --------------------------------------------------------------------------------
begin_case() {
  case_name=$1
  case_failed=0
  last_shot=""
  scratch="$work/$case_name"
  mkdir -p "$scratch/data" "$scratch/tmp" "$scratch/home"
  chmod 700 "$scratch/tmp"
  # A watched start shows Tip of the Day first: the cases start without it,
  # except the tip's own case, which removes this file.
  printf '[Tip]\nShow=No\n' >"$scratch/tarn.dat"
  # The program keeps tarn.dat beside itself: each case has its own copy, and
  # of the window program tarnwick starts in its place (a display is there).
  ln -L "$program" "$scratch/tarnwick" 2>/dev/null || cp -L "$program" "$scratch/tarnwick"
  ln -L "$program-gui" "$scratch/tarnwick-gui" 2>/dev/null || cp -L "$program-gui" "$scratch/tarnwick-gui"
  cp -r "$top/data/library" "$scratch/library"
  # The help book and the message box's help texts, where the program looks for them.
  cp -r "$top/data/help" "$scratch/data/help"
  cp "$top/data/help.tw8" "$scratch/help.tw8"
  # The examples without their settings files: the program starts from its own defaults.
  cp -r "$top/data/examples/spice" "$top"/data/examples/*.cir "$scratch/"
  # Cases start with the main tool bars as a new user sees them; those named in
  # hidden_bar_cases (run.sh) measure the window as it was before it had them: the
  # profile beside the program hides the six bars for them.
  if [[ " ${hidden_bar_cases[*]:-} " == *" $case_name "* ]]; then hide_main_bars; fi
  case_started=$SECONDS
}

# The profile (TW8DEMO.INI beside the program) with the six main tool bars hidden.
hide_main_bars() {
  local bar
  for bar in 0 1 2 3 4 5; do
    printf '[Tool-Bar%d]\r\nBarID=%d\r\nVisible=0\r\n' "$bar" $((14900 + bar))
  done >"$scratch/TW8DEMO.INI"
}

# Records the failure with its screenshot and the program's output in the
# artefact folder; the case function returns 1 after calling it.
fail() {
  case_failed=1
  mkdir -p "$shots"
  echo "FAILED $case_name: $*"
  if [[ -n $last_shot && -s $last_shot ]]; then
    convert "xwd:$last_shot" "$shots/$case_name.png" 2>/dev/null && echo "  screenshot: $shots/$case_name.png"
  fi
  if [[ -s $scratch/program.log ]]; then
    cp "$scratch/program.log" "$shots/$case_name.log"
    echo "  program output: $shots/$case_name.log"
  fi
}

# Stops the program (when still running), then fails the case on any
# sanitizer report; removes the scratch directory of a passed case.
end_case() {
  stop_program
  if [[ $case_failed -eq 0 ]] && sanitizer_report; then
    fail "the program's sanitizers reported: $(sanitizer_report_line)"
  fi
  if [[ $case_failed -eq 0 ]]; then
    echo "passed $case_name ($((SECONDS - case_started)) s)"
    rm -rf "$scratch"
    return 0
  fi
  return 1
}

sanitizer_report() { grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$scratch/program.log" 2>/dev/null; }
sanitizer_report_line() { grep -m1 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$scratch/program.log"; }

# ---- the program --------------------------------------------------------------------------
# Starts the program in the case's scratch directory with the arguments; its
# own temporary folder keeps its single-instance name apart from any other
# copy running on this machine.
# launch_cpus, when set, pins the program to those processors (taskset -c): a run
# that makes its cases on every processor would otherwise starve the cases that
# the other desktop stage drives at the same time.
launch() {
  local pin=()
  [[ -n ${launch_cpus:-} ]] && pin=(taskset -c "$launch_cpus")
  mkdir -p "$scratch/controls"
  (cd "$scratch" && exec env TMPDIR="$scratch/tmp" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
    XDG_RUNTIME_DIR="$scratch/tmp" TW_CONTROL_DUMP="$scratch/controls" "${pin[@]}" ./tarnwick "$@") >"$scratch/program.log" 2>&1 &
  program_pid=$!
}

alive() {
  [[ -n $program_pid && -e /proc/$program_pid ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$program_pid/status" 2>/dev/null
}

# Waits for the program to end by itself (seconds); its exit status in exit_status.
wait_exit() {
  wait_for "$1" eval '! alive' || return 1
  wait "$program_pid" 2>/dev/null
  exit_status=$?
  program_pid=""
}

stop_program() {
  [[ -n $program_pid ]] || return 0
  if alive; then
    kill "$program_pid" 2>/dev/null
    wait_for 10 eval '! alive' || kill -KILL "$program_pid" 2>/dev/null
  fi
  wait "$program_pid" 2>/dev/null
  program_pid=""
}

# The reason the program is gone, for a failure message.
death_note() {
  if sanitizer_report; then
    echo "it crashed: $(sanitizer_report_line)"
  else
    echo "it ended: $(tail -n 2 "$scratch/program.log" | tr '\n' ' ')"
  fi
}

# ---- windows ------------------------------------------------------------------------------
# A visible window of the program whose title matches the pattern.
find_window() { xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null | head -n 1; }

# Waits (seconds) for such a window; its id in `window`. 1 when it does not
# come or the program dies.
wait_window() {
  local end=$((SECONDS + $2))
  window=""
  while ((SECONDS < end)); do
    window=$(find_window "$1")
    if [[ -n $window ]]; then
      # A window that comes up takes the focus a moment later, on a busy
      # machine even seconds later; keys typed before go to the window behind.
      wait_for 5 has_focus "$window" || true
      return 0
    fi
    alive || return 1
    sleep 0.2
  done
  return 1
}

# Waits (seconds) for a window whose title matches the pattern, its id in
# `window`. When none comes, fails the case with WHAT, the screen as it was
# and what became of the program (still there, or how it ended); 1 then.
expect_window() {
  local title=$1 limit=$2 what=$3
  wait_window "$title" "$limit" && return 0
  shot
  fail "$what: $(alive && echo "no window" || death_note)"
  return 1
}

# Opens a dialog by its key: runs the command that types the key (xdotool key
# ..., key_to WINDOW ...), waits as expect_window does (title pattern, seconds,
# WHAT), then waits up to SETTLE seconds until the dialog is painted and still.
# Its id in `window`, its client area in wx wy ww wh, the settled look in
# last_shot. A dialog still changing when the time is up is taken as it is:
# the case's own checks then read what it shows.
dialog_by_key() {
  local title=$1 limit=$2 what=$3 settle=$4
  shift 4
  "$@"
  expect_window "$title" "$limit" "$what" || return 1
  geometry "$window"
  wait_settled "$settle" "$wx" "$wy" "$ww" "$wh" || true
}

# The window's client area in screen coordinates: wx wy ww wh.
geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  ww=$(awk '/Width:/ {print $2}' <<<"$info")
  wh=$(awk '/Height:/ {print $2}' <<<"$info")
}

# Window ids of the window manager's stacking list, bottom first, in decimal.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*#//' | tr ',' '\n' | while read -r id; do
    [[ -n $id ]] && printf '%d\n' "$id"
  done
}

# Fails the case unless window $1 (called $2 in the message) is on top of
# every other window.
on_top() {
  local topmost
  topmost=$(stacking | tail -n 1)
  [[ $topmost == "$1" ]] && return 0
  fail "$2 is not the topmost window; on top is \"$(xdotool getwindowname "$topmost" 2>/dev/null)\""
  return 1
}

activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowactivate "$1" >/dev/null 2>&1; }

# Starts the program with the arguments after the first two and waits for its
# window, whose title matches the pattern $1, which becomes `main`; fails the
# case with WHAT ($2) and returns 1 when the window does not come.
start_program() {
  local title=$1 what=$2
  shift 2
  launch "$@"
  expect_window "$title" 90 "$what" || return 1
  main=$window
}

# Starts the program on the circuit file $1 and waits for its window, which
# becomes `main`; fails the case (1) when the window does not come.
open_circuit() { start_program "$1" "the window of $1 did not open" "$1"; }

# Keys for window $1 as a person types them: once the window manager has made
# it the active window and the server has given it the input focus, through the
# server's input. The program hands every key to the window it last saw take the
# focus, whatever window the key was sent to: keys sent straight to a dialog that
# has not got the focus yet (a busy machine) reach the window behind it.
key_to() {
  local win=$1
  shift
  activate "$win"
  wait_for 10 has_focus "$win" || true
  xdotool key "$@"
}
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }

# ---- screenshots --------------------------------------------------------------------------
shot_count=0
shot() {
  shot_count=$((shot_count + 1))
  last_shot="$scratch/shot-$shot_count.xwd"
  # Not `xwd -root`: on Xvfb with openbox it reads a transient window (every
  # dialog over its owner, even a bare QDialog) as black, though the window
  # holds its painted contents; import reads each window's own image.
  import -silent -window root "xwd:$last_shot" 2>/dev/null
}

# Waits (seconds) until the region looks the same in two screenshots taken
# 0.6 s apart and is painted (not the black of a window never drawn). The last
# shot stays in last_shot. 1 on time out or when the program dies.
wait_settled() {
  local limit=$1 x=$2 y=$3 w=$4 h=$5 previous="" end=$((SECONDS + $1))
  while ((SECONDS < end)); do
    alive || return 1
    shot
    # A blinking text caret (one column of a line's height) is not a change.
    if [[ -n $previous ]] && [[ $("$pixels" diff "$previous" "$last_shot" "$x" "$y" "$w" "$h" 0) -le 40 ]] &&
      (($("$pixels" count "$last_shot" "$x" "$y" "$w" "$h" 000000 0) * 2 < w * h)); then
      return 0
    fi
    [[ -n $previous ]] && rm -f "$previous"
    previous=$last_shot
    sleep 0.6
  done
  return 1
}

# Waits as wait_settled does (seconds, then the region x y w h); when the
# region is still changing at the end, or the program is gone, fails the case
# with WHAT ($6) and what became of the program; 1 then.
expect_settled() {
  wait_settled "$1" "$2" "$3" "$4" "$5" && return 0
  fail "$6: $(alive && echo "still changing" || death_note)"
  return 1
}

# Reads the text of a region of the last shot, scaled up for the OCR. One
# thread: tesseract's OpenMP threads spin against each other on a busy
# machine, and one small region then takes a minute instead of a second.
ocr() {
  local x=$1 y=$2 w=$3 h=$4 mode=${5:-6} scale=${6:-300}
  convert "xwd:$last_shot" -crop "${w}x${h}+${x}+${y}" +repage -resize "$scale%" -colorspace Gray "$scratch/ocr.png" 2>/dev/null &&
    OMP_THREAD_LIMIT=1 tesseract "$scratch/ocr.png" - --psm "$mode" 2>/dev/null
}

# The controls of the program's windows as the last shot shows them, asked of
# the program itself (TW_CONTROL_DUMP): one line each, x y w h kind text, tab
# separated, then 1 for an enabled control and 0 for a greyed one, in $last_shot.tsv. Asked once per shot, when first needed; empty
# when the program does not answer within three seconds (busy or gone).
shot_controls() {
  local folder="$scratch/controls" end
  [[ -n $last_shot ]] || return 1
  [[ -e $last_shot.tsv ]] && return 0
  : >"$last_shot.tsv"
  [[ -d $folder ]] && alive || return 0
  rm -f "$folder/controls.tsv"
  : >"$folder/request"
  end=$((SECONDS + 3))
  while [[ -e $folder/request || ! -e $folder/controls.tsv ]]; do
    if ((SECONDS >= end)); then
      rm -f "$folder/request"
      return 0
    fi
    sleep 0.05
  done
  mv -f "$folder/controls.tsv" "$last_shot.tsv"
}

# The texts of the enabled controls whose middle lies in the region of the last
# shot, one a line. Greyed ones are left out, as the OCR mostly cannot read their
# faint text either: a check that a command is greyed looks for its text missing.
# Tool-bar picture buttons (kind "tool", named by their tips, which show only on
# hovering) are not read here; a case asks $last_shot.tsv for them.
controls_in() {
  local x=$1 y=$2 w=$3 h=$4
  shot_controls
  awk -F'\t' -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
    '{ cx = $1 + $3 / 2; cy = $2 + $4 / 2 } $5 != "tool" && $7 != 0 && cx >= x && cx < x + w && cy >= y && cy < y + h { print $6 }' \
    "$last_shot.tsv" 2>/dev/null
}

# What a region of the last shot says: the OCR's reading of its pixels, then the
# texts of the controls in it as the program holds them. A check for a control's
# text (a label, a button, a list row) then never hinges on signs the OCR takes
# for others (5 and S, 0 and O, 1 and l); what only the picture holds (a plot's
# scale, a schematic's text) is still read from the pixels.
screen_text() {
  ocr "$@"
  echo
  controls_in "$1" "$2" "$3" "$4"
}

# The middle of the control in the region whose words (lower case letters and
# digits) are WORD, or hold WORD followed by NEXT, in wordx wordy; 1 when none.
control_word() {
  local word=$1 next=$2 x=$3 y=$4 w=$5 h=$6 found
  shot_controls
  found=$(awk -F'\t' -v x="$x" -v y="$y" -v w="$w" -v h="$h" -v word="$word" -v next_word="$next" '
    { cx = $1 + $3 / 2; cy = $2 + $4 / 2 }
    $5 != "tool" && $7 != 0 && cx >= x && cx < x + w && cy >= y && cy < y + h {
      n = split(tolower($6), parts, /[^a-z0-9.]+/)
      k = 0
      for (i = 1; i <= n; i++) { gsub(/^[.]+|[.]+$/, "", parts[i]); if (parts[i] != "") words[++k] = parts[i] }
      for (i = 1; i <= k; i++)
        if (words[i] == word && (next_word == "" ? k == 1 : i < k && words[i + 1] == next_word)) {
          print int(cx), int(cy); exit
        }
    }' "$last_shot.tsv" 2>/dev/null)
  [[ -n $found ]] || return 1
  read -r wordx wordy <<<"$found"
}

# Reads the number in "NAME (n)" on one line of the last shot. A digit the OCR
# is unsure of reads as another sign, so each scale is tried until the whole
# "(n)" reads as digits. Empty when none does.
ocr_count() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 scale text
  for scale in 300 400 250 500; do
    text=$(ocr "$x" "$y" "$w" "$h" 7 "$scale")
    if [[ $text =~ $name\ ?\(([0-9]+)\) ]]; then
      echo "${BASH_REMATCH[1]}"
      return 0
    fi
  done
}

# Finds a word (without case) in a region of the last shot: the screen point
# of its middle in wordx wordy. 1 when it is not read there. Signs the OCR
# reads around a word (a quote from a row cut at the region's edge, a colon
# from an expand button) are not part of it.
ocr_word() {
  local word=$1 x=$2 y=$3 w=$4 h=$5 found
  convert "xwd:$last_shot" -crop "${w}x${h}+${x}+${y}" +repage -resize 300% -colorspace Gray "$scratch/ocr.png" 2>/dev/null ||
    return 1
  found=$(OMP_THREAD_LIMIT=1 tesseract "$scratch/ocr.png" - --psm 11 tsv 2>/dev/null |
    awk -F'\t' -v word="$word" 'NR > 1 { w = tolower($12); gsub(/^[^a-z0-9]+|[^a-z0-9]+$/, "", w) }
      NR > 1 && w == word {print int($7 + $9 / 2), int($8 + $10 / 2); exit}')
  # Not read from the pixels: a control that holds just that word.
  [[ -n $found ]] || { control_word "$word" "" "$x" "$y" "$w" "$h"; return; }
  read -r wordx wordy <<<"$found"
  wordx=$((x + wordx / 3))
  wordy=$((y + wordy / 3))
}

# Like ocr_word, but the word must be followed on its line by NEXT (without
# case): "analog" of "Analog Primitives", not of "Animated Analog LED". A lone
# sign read between them (a stray bar) does not part them.
ocr_word_before() {
  local word=$1 next=$2 x=$3 y=$4 w=$5 h=$6 found
  convert "xwd:$last_shot" -crop "${w}x${h}+${x}+${y}" +repage -resize 300% -colorspace Gray "$scratch/ocr.png" 2>/dev/null ||
    return 1
  found=$(OMP_THREAD_LIMIT=1 tesseract "$scratch/ocr.png" - --psm 11 tsv 2>/dev/null |
    awk -F'\t' -v word="$word" -v next_word="$next" '
      NR > 1 && $12 != "" {
        line = $3 "." $4 "." $5
        w = tolower($12)
        gsub(/^[^a-z0-9]+|[^a-z0-9]+$/, "", w)
        if (w == "") next
        if (held != "" && line == held_line && w == next_word) { print held; exit }
        held = ""
        if (w == word) { held = int($7 + $9 / 2) " " int($8 + $10 / 2); held_line = line }
      }')
  [[ -n $found ]] || { control_word "$word" "$next" "$x" "$y" "$w" "$h"; return; }
  read -r wordx wordy <<<"$found"
  wordx=$((x + wordx / 3))
  wordy=$((y + wordy / 3))
}

# Lower case letters and digits only, for comparing read text.
plain() { tr -cd '[:alnum:]' | tr '[:upper:]' '[:lower:]'; }

# ---- stored images ------------------------------------------------------------------------
# Compares the region of the last shot with tests/desktop/reference/NAME.png:
# pixels farther apart than TW_DESKTOP_PIXEL_DISTANCE (RGB distance, default
# 40) count as differing, and at most TW_DESKTOP_PIXEL_FRACTION of the region
# (default 0.0001) may differ. A failure names the fraction and leaves the
# difference image (differing pixels red) and the region as shot in the shots
# folder. With TW_DESKTOP_UPDATE_REFERENCE=1 the region becomes the stored image.
reference_dir="$top/tests/desktop/reference"
match_reference() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 result status differing total fraction
  local reference="$reference_dir/$name.png" region="$scratch/region.ppm"
  if [[ ${TW_DESKTOP_UPDATE_REFERENCE:-0} == 1 ]]; then
    mkdir -p "$reference_dir"
    # Through a temporary file, so an interrupted run leaves the old image whole.
    if ! "$pixels" crop "$last_shot" "$x" "$y" "$w" "$h" "$region" ||
      ! convert "$region" -strip "png:$reference.tmp" || ! mv -f "$reference.tmp" "$reference"; then
      rm -f "$reference.tmp"
      fail "cannot write the reference image $reference"
      return 1
    fi
    echo "  reference image written: $reference (${w}x${h})"
    return 0
  fi
  if [[ ! -s $reference ]]; then
    fail "no reference image $reference (TW_DESKTOP_UPDATE_REFERENCE=1 makes one)"
    return 1
  fi
  if ! convert "$reference" -depth 8 "ppm:$scratch/reference.ppm" 2>/dev/null; then
    fail "ImageMagick cannot read the reference image $reference"
    return 1
  fi
  result=$("$pixels" compare "$last_shot" "$x" "$y" "$w" "$h" "$scratch/reference.ppm" \
    "${TW_DESKTOP_PIXEL_DISTANCE:-40}" "${TW_DESKTOP_PIXEL_FRACTION:-0.0001}" "$scratch/difference.ppm" 2>&1)
  status=$?
  ((status == 0)) && return 0
  mkdir -p "$shots"
  "$pixels" crop "$last_shot" "$x" "$y" "$w" "$h" "$region" && convert "$region" "$shots/$name-actual.png" 2>/dev/null
  if ((status == 1)); then
    read -r differing total fraction <<<"$result"
    convert "$scratch/difference.ppm" "$shots/$name-difference.png" 2>/dev/null
    fail "$differing of $total pixels ($fraction) differ from $reference (at most ${TW_DESKTOP_PIXEL_FRACTION:-0.0001} may);" \
      "difference image: $shots/$name-difference.png, the region as shot: $shots/$name-actual.png"
  else
    fail "cannot compare with $reference: $result (the region as shot: $shots/$name-actual.png)"
  fi
  return 1
}
