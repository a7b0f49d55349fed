#!/usr/bin/env bash
# The desktop stage: the test build's program (AddressSanitizer and UBSan) on
# a real X display (Xvfb with openbox), driven by synthetic keys and clicks,
# checked on screenshots. Off-screen grabs never go through a window's real
# paint path; faults there (a crash while painting a run, curves in the
# background colour, text under a white patch, a dialog behind its owner)
# only show here.
#
# usage: tests/desktop/run.sh [BUILD_DIR [CASE-PATTERN...]]
#   BUILD_DIR      the test build (default build/test): app/tarnwick (which starts
#                  app/tarnwick-gui in its place: a display is there), tests/desktop/tw_pixels
#   CASE-PATTERN   shell patterns of the cases to run (default all)
#   --list         first: prints the case names and ends
# environment:
#   TW_DESKTOP_DISPLAY  display number to use (default: the X server picks a free one)
#   TW_DESKTOP_SHOTS    artefact folder for failed cases (default BUILD_DIR/desktop-shots)
#   The cases run longest first (longest_first below), then in the order they are written.
#   TW_DESKTOP_SHARD=I/N  runs only every Nth case of that order from the Ith (0-based), so
#                       that N stages on displays of their own share the cases
#   TW_DESKTOP_QUEUE=DIR  instead, claims one case after another from the queue in DIR (a
#                       folder, empty at first, which every share sees) until none is left:
#                       the shares, started alike, balance themselves (scripts/test.sh)
#   TW_DESKTOP_UPDATE_REFERENCE=1  the schematic_* cases store what they see as their
#                       reference images (tests/desktop/reference/*.png) instead of comparing
#   TW_DESKTOP_KEEP_SHOTS=1  the schematic_edit case keeps the pictures of its steps in the
#                       artefact folder even when it passes
#   TW_DESKTOP_PIXEL_DISTANCE, TW_DESKTOP_PIXEL_FRACTION  the comparison's tolerance: the RGB
#                       distance above which two pixels differ (default 40) and the largest
#                       fraction of differing pixels (default 0.0001)
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
here="$top/tests/desktop"
list_only=0
[[ ${1:-} == --list ]] && list_only=1 && shift
build=${1:-$top/build/test}
[[ $# -gt 0 ]] && shift
patterns=("$@")

# Curve colours of a plot, by curve row: the default waveform colours of the
# preferences, colour table rows 12, 9, 2, 13 (then 0, black, which text and
# grids share, so it is not looked for).
declare -A colour_of=([blue]=0000FF [red]=FF0000 [green]=008000 [magenta]=FF00FF)

# Every analysis each shipped deck declares: deck, switch, then the colours of
# the curves that must show. A curve that lies under a later one all along
# (three equal node voltages of a DC sweep, say) cannot show and is left out.
run_table=(
  "bandpass.ckt T blue red" "bandpass.ckt A blue red"
  "coupled-pair.ckt T red" "coupled-pair.ckt D green"
  "rc-filter.ckt T blue red" "rc-filter.ckt A blue" "rc-filter.ckt D blue"
  "semiconductors.ckt T blue red green"
  "transformer.ckt T blue red" "transformer.ckt A red green" "transformer.ckt D green"
  "amp.cir T blue red" "amp.cir A blue"
  "rc-filter.cir T blue red" "rc-filter.cir A blue"
  "transistor-amp.cir T blue red" "transistor-amp.cir A blue"
  "led-meter.cir T blue red"
)

# The case name of a run: run_<deck>_<switch>; a schematic circuit named like
# a deck (rc-filter.cir and spice/rc-filter.ckt) is told apart by "-cir".
run_name() {
  local base=${1%.*}
  [[ $1 == *.cir && -e $top/data/examples/spice/$base.ckt ]] && base+=-cir
  echo "run_${base}_$2"
}

# Every case, in the order it was written: its name, then its function and the arguments.
case_table=()
for row in "${run_table[@]}"; do
  set -- $row
  case_table+=("$(run_name "$1" "$2") case_run $*")
done
case_table+=(
  "menu_transient case_menu_transient"
  "flat_run_twice case_flat_run_twice"
  "batch_pdf case_batch_pdf"
  "text_line1 case_text_line1"
  "text_scroll case_text_scroll"
  "text_after_analysis case_text_after_analysis"
  "schematic_page case_schematic_page"
  "schematic_amp case_schematic amp.cir"
  "schematic_rc case_schematic rc-filter.cir"
  "schematic_transistor case_schematic transistor-amp.cir"
  "schematic_filter case_schematic_filter"
  "limits_on_top case_limits_on_top"
  "distortion_sources case_distortion_sources"
  "sensitivity_bsim3 case_sensitivity_bsim3"
  "stepping_bsim3 case_stepping_bsim3"
  "stepping_part_model case_stepping_part_model"
  "stepping_part_size case_stepping_part_size"
  "dc_limits_bsim3 case_dc_limits_bsim3"
  "cursor_readout case_cursor_readout"
  "keep_cursors_branch case_keep_cursors_branch"
  "run_values case_run_values"
  "schematic_dialogs case_schematic_dialogs"
  "schematic_hover case_schematic_hover"
  "deck_unchanged case_deck_unchanged"
  "circuit_unchanged case_circuit_unchanged"
  "deck_unchanged_offscreen case_deck_unchanged_offscreen"
  "curve_diode case_curve_window Diode 3"
  "curve_npn case_curve_window NPN 40"
  "curve_core case_curve_window K 30"
  "attribute_dialog case_attribute_dialog"
  "schematic_edit case_schematic_edit"
  "copy_image_menu case_copy_image_menu"
  "library_circuit case_library_circuit"
  "place_rotate case_place_rotate"
  "dynamic_dc case_dynamic_dc"
  "watch_breakpoint case_watch_breakpoint"
  "shape_editor case_shape_editor"
  "component_editor case_component_editor"
  "probe_click case_probe_click"
  "probe_plot_page case_probe_plot_page"
  "watch_ctrl_w case_watch_ctrl_w"
  "mc_histogram case_mc_histogram"
  "mc_range_panel case_mc_range_panel"
  "mc_compound_measure case_mc_compound_measure"
  "mc_text_edit case_mc_text_edit"
  "stepped_text_workers case_stepped_text_workers"
  "stepped_ac_workers case_stepped_ac_workers"
  "stepped_schematic_workers case_stepped_schematic_workers"
  "optimize_dialog case_optimize_dialog"
  "dynamic_optimize case_dynamic_optimize"
  "stepped_text_escape case_stepped_text_escape"
  "stepped_text_run_after_escape case_stepped_text_run_after_escape"
  "print_preview case_print_preview"
  "touchstone_dialog case_touchstone_dialog"
  "ibis_dialog case_ibis_dialog"
  "dialog_place case_dialog_place"
  "main_place case_main_place"
  "thumb_place case_thumb_place"
  "translate_spice case_translate_spice"
  "translate_model_case case_translate_model_case"
  "digital_placed_run case_digital_placed_run"
  "ibis_failed_load case_ibis_failed_load"
  "make_subckt case_make_subckt"
  "bom_dialog case_bom_dialog"
  "pcb_dialog case_pcb_dialog"
  "colour_menu case_colour_menu"
  "probe_text case_probe_text"
  "watch_reopen case_watch_reopen"
  "shape_editor_tips case_shape_editor_tips"
  "plot_print_preview case_plot_print_preview"
  "load_mc_file case_load_mc_file"
  "load_mc_schematic case_load_mc_schematic"
  "animated_parts case_animated_parts"
  "component_preview case_component_preview"
  "print_dialog case_print_dialog"
  "library_editor case_library_editor"
  "plot_text case_plot_text"
  "plot_figures case_plot_figures"
  "schematic_picture case_schematic_picture"
  "manual_missing case_manual_missing"
  "manual_opens case_manual_opens"
  "general_demo case_general_demo"
  "ibis_demo case_ibis_demo"
  "demo_ctrl_break case_demo_ctrl_break"
  "schematic_info case_schematic_info"
  "plot_cursor_axes case_plot_cursor_axes"
  "plot_new_linear case_plot_new_linear"
  "plot_legend_colours case_plot_legend_colours"
  "plot_print_scales case_plot_print_scales"
  "menu_keys case_menu_keys"
  "local_toolbar case_local_toolbar"
  "go_to_performance case_go_to_performance"
  "go_to_x case_go_to_x"
  "default_properties case_default_properties"
  "menus_drawn case_menus_drawn"
  "exit_keeps_circuit case_exit_keeps_circuit"
  "new_circuit_setup case_new_circuit_setup"
  "mc_histogram_exit case_mc_histogram_exit"
  "montecarlo_esc_statistics case_montecarlo_esc_statistics"
  "new_dialog_pictures case_new_dialog_pictures"
  "font_colour_layouts case_font_colour_layouts"
  "font_sheet case_font_sheet"
  "plot_properties case_plot_properties"
  "plot_properties_polar case_plot_properties_polar"
  "plot_properties_output case_plot_properties_output"
  "plot_properties_colors case_plot_properties_colors"
  "plot_properties_save case_plot_properties_save"
  "performance_window case_performance_window"
  "close_maximised case_close_maximised"
  "fft_window case_fft_window"
  "g3d_window case_g3d_window"
  "g3d_steep case_g3d_steep"
  "g3d_delete_chosen case_g3d_delete_chosen"
  "message_rows case_message_rows"
  "empty_ac_cell_message case_empty_ac_cell_message"
  "bsim1_defaults_message case_bsim1_defaults_message"
  "toolbar_greyed case_toolbar_greyed"
  "performance_new_function case_performance_new_function"
  "performance_run_variable case_performance_run_variable"
  "preferences_sheet case_preferences_sheet"
  "toolbar_pages case_toolbar_pages"
  "component_palette case_component_palette"
  "old_version case_old_version"
  "old_four case_old_four"
  "filter_designer case_filter_designer"
  "circuit_properties case_circuit_properties"
  "properties_layouts case_properties_layouts"
  "tip_of_the_day case_tip_of_the_day"
  "main_bars case_main_bars"
  "formula_text case_formula_text"
  "calculator case_calculator"
  "model_limits case_model_limits"
  "refresh_models case_refresh_models"
  "rename_components case_rename_components"
  "open_definition case_open_definition"
  "text_to_library case_text_to_library"
  "protect_file case_protect_file"
  "grid_text_click case_grid_text_click"
  "plot_keys case_plot_keys"
  "limits_alt_key case_limits_alt_key"
  "fft_exit case_fft_exit"
  "text_colour case_text_colour"
  "tag_dialog case_tag_dialog"
  "dynamic_stepping case_dynamic_stepping"
  "help_f1_limits case_help_f1_limits"
  "help_search case_help_search"
  "help_mode_part case_help_mode_part"
  "relaxed_options case_relaxed_options"
  "limits_status_bar case_limits_status_bar"
  "demo_untitled_names case_demo_untitled_names"
  "supply_named_like_node case_supply_named_like_node"
  "distortion_rows_at_once case_distortion_rows_at_once"
)

# Cases start with the main window's tool bars shown, as a new user sees them, except
# these, written before the main window had its bars, whose clicks, reference images or
# read-outs depend on the window's old layout: they hide the bars (lib.sh begin_case).
hidden_bar_cases=(
  text_line1 text_scroll text_after_analysis  # the text window's first line read where it stood
  schematic_amp schematic_rc schematic_transistor  # compared with reference images of the old drawing area
  schematic_hover dynamic_dc    # read-outs at points of the old drawing area
  old_version                   # the Save As Old Version dialog read where it stood
)

# The cases that take longest, longest first (seconds on a loaded machine in the comments):
# they start first, so that the shares claiming cases from one queue end close together. A
# case not named here runs after these, in the table's order.
longest_first=(
  schematic_edit    # 149
  dynamic_dc        # 94
  curve_npn         # 69
  curve_core        # 64
  component_preview # 49
  run_values        # 47
  component_editor  # 44
  library_circuit   # 43
  mc_range_panel    # 40
  go_to_performance # 40
  local_toolbar     # 39
  mc_histogram      # 29
  probe_text        # 28
  shape_editor      # 25
  plot_properties   # 26
  plot_text         # 25
  curve_diode       # 25
  attribute_dialog  # 22
  run_led-meter_T   # 21
)

all_cases() {
  local row
  for row in "${case_table[@]}"; do echo "${row%% *}"; done
}

# (Not through grep -q: it ends at the first match, and the list's writer, cut
# off, fails the pipe.)
for name in "${longest_first[@]}"; do
  [[ $'\n'$(all_cases)$'\n' == *$'\n'"$name"$'\n'* ]] || echo "desktop: \"$name\" of the longest cases is no case"
done

if [[ $list_only -eq 1 ]]; then
  all_cases
  exit 0
fi

build=$(cd "$build" && pwd)
program="$build/app/tarnwick"
pixels="$build/tests/desktop/tw_pixels"
shots=${TW_DESKTOP_SHOTS:-$build/desktop-shots}
for f in "$program" "$program-gui" "$pixels"; do
  [[ -x $f ]] || { echo "desktop: $f is missing; build the test build first"; exit 1; }
done
missing=()
for tool in Xvfb openbox xdotool import xprop xdpyinfo xwininfo convert tesseract pdftoppm; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "desktop: missing tools: ${missing[*]} (scripts/test.sh installs them)"
  exit 1
fi

# shellcheck source=tests/desktop/lib.sh
source "$here/lib.sh"

stage_started=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-desktop.XXXXXX")
cleanup() {
  stop_program
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
rm -rf "$shots"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset QT_QPA_PLATFORM
start_display || exit 1

# ---- shared steps -------------------------------------------------------------------------
# Waits for the analysis limits dialog (title pattern $1, any kind's by
# default); `dialog` holds its id. Fails the case when it does not open.
wait_limits() {
  expect_window "${1:-Analysis Limits}" 90 "the limits dialog did not open" || return 1
  dialog=$window
}

# Waits for the analysis limits dialog, brings it forward and presses its Run
# key; `dialog` holds its id.
press_run() {
  wait_limits || return 1
  activate "$dialog"
  xdotool key F2
}

# After Run: waits for the plot to settle with the program alive, puts a
# still-open limits dialog out of the way, and leaves the main window's
# geometry in wx wy ww wh and the final screenshot in last_shot.
wait_plot() {
  main=$(find_window "^Tarnwick")
  if [[ -z $main ]] || ! geometry "$main"; then
    shot
    fail "the main window is gone after Run: $(alive && echo "no window" || death_note)"
    return 1
  fi
  sleep 1
  if ! wait_settled 90 "$wx" "$wy" "$ww" "$wh"; then
    if alive; then fail "the plot did not settle within 90 s"; else fail "the program died during the run: $(death_note)"; fi
    return 1
  fi
  if [[ -n $(find_window "Analysis Limits") ]]; then
    # Moved off the screen, not minimised: the window manager minimises a dialog
    # owned by the main window together with its owner.
    xdotool windowmove --sync "$dialog" 3000 3000 >/dev/null 2>&1
    if ! wait_settled 30 "$wx" "$wy" "$ww" "$wh"; then
      if alive; then fail "the plot did not settle after the limits dialog was put away"; else fail "the program died repainting the plot: $(death_note)"; fi
      return 1
    fi
  fi
}

# The plot in the main window holds each named curve colour along at least 40%
# of its width (a curve runs across the X range; labels and scale numbers in
# the curve colour do not).
check_curves() {
  check_curves_in "$wx" "$wy" "$ww" "$wh" 40 "" "$@"
}

# The same in the region x y w h, along at least `percent` of its width;
# `when` (may be empty) opens the failure message.
check_curves_in() {
  local x=$1 y=$2 w=$3 h=$4 percent=$5 when=$6 name colour columns
  shift 6
  for name in "$@"; do
    colour=${colour_of[$name]}
    columns=$("$pixels" columns "$last_shot" "$x" "$y" "$w" "$h" "$colour" 40)
    if ((columns * 100 < w * percent)); then
      fail "${when:+$when }the $name curve (#$colour) shows in $columns of $w columns of the plot; its commonest colours:" \
        $("$pixels" top "$last_shot" "$x" "$y" "$w" "$h" 6 | awk '{printf "#%s ", $1}')
      return 1
    fi
  done
}

# ---- 1. every analysis of every shipped deck, and once from the menus -----------------------
case_run() {
  local deck=$1 switch=$2
  shift 2
  # The decks live in spice/, the schematic circuits beside it.
  if [[ $deck == *.cir ]]; then launch "$deck" "/$switch"; else launch "spice/$deck" "/$switch"; fi
  press_run && wait_plot && check_curves "$@"
}

case_menu_transient() {
  start_program "rc-filter.ckt" "the text window of rc-filter.ckt did not open" spice/rc-filter.ckt || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  xdotool key alt+a
  sleep 0.5
  xdotool key t
  press_run && wait_plot && check_curves blue red
}

# A DC circuit run as a transient (no .PRINT: its node voltages, flat, are
# the curves; round-off leaves the one behind the capacitor a hair apart) runs
# again with F2: the ranges the first run fitted and kept take the second run,
# so no "Illegal range." comes up and the curves show again.
case_flat_run_twice() {
  printf 'Charged\nV1 A 0 5\nR1 A B 1K\nC1 B 0 1U\nR2 B 0 1MEG\n.TRAN 1U 10U\n.END\n' >"$scratch/charged.ckt"
  launch charged.ckt /T
  press_run && wait_plot && check_curves blue || return 1
  activate "$dialog"
  xdotool key F2
  sleep 1
  # The limits dialog stays where wait_plot put it, out of the way.
  if ! wait_settled 90 "$wx" "$wy" "$ww" "$wh"; then
    if alive; then fail "the plot did not settle after the second run"; else fail "the program died in the second run: $(death_note)"; fi
    return 1
  fi
  keep_shot second
  local box
  for box in $(xdotool search --all --onlyvisible --pid "$program_pid" --name "." 2>/dev/null); do
    if [[ $box != "$main" && $box != "$dialog" ]]; then
      fail "the second run showed a window \"$(xdotool getwindowname "$box" 2>/dev/null)\""
      return 1
    fi
  done
  check_curves blue
}

# ---- the main tool bars ----------------------------------------------------------------------
# The six bars in one row under the menu: their buttons drawn, the status bar telling the
# button or the bar under the pointer, Ctrl+0 hiding and showing them all, and the Resistor
# palette button putting the schematic into Component mode with a resistor to place.
main_status() { ocr "$wx" $((wy + wh - 24)) 700 24 7 | plain; }
# The top of the drawing area (the MDI area moves up when the bars go).
area_top() { "$pixels" inner "$last_shot" "$wx" "$wy" "$ww" "$wh" EFEFEF 2 | awk '{print $2}'; }

# A part being placed follows the pointer: moved from ($1, $2) to 80 right
# and 40 lower, the screen around the first place changes. Fails the case
# with "no part follows the pointer after WHAT ($3)" otherwise; the pointer
# stays at its second place.
part_follows_pointer() {
  local px=$1 py=$2 before changed
  xdotool mousemove "$px" "$py"
  sleep 0.8
  shot
  before=$last_shot
  xdotool mousemove $((px + 80)) $((py + 40))
  sleep 0.8
  shot
  keep_shot ghost
  changed=$("$pixels" diff "$before" "$last_shot" $((px - 60)) $((py - 60)) 240 200 40)
  ((changed >= 30)) && return 0
  fail "no part follows the pointer after $3 ($changed pixels changed)"
  return 1
}

case_main_bars() {
  xdotool mousemove 1279 1023
  start_program "Tarnwick" "the main window did not open" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the main window did not settle"; return 1; }
  # The program's own icon (its dark blue ground, 0xff1d3557), not the toolkit's
  # logo, is what the window manager and task bar are given.
  local icon
  icon=$(xprop -id "$main" -notype 32c _NET_WM_ICON 2>/dev/null | tr -d ' ' | tr ',' '\n')
  if ! grep -qx 4280104279 <<<"$icon"; then
    fail "the main window does not carry the program's icon"
    return 1
  fi
  keep_shot bars
  local top_bars bands row_top row_bottom by
  top_bars=$(area_top)
  [[ -n $top_bars ]] || { fail "no drawing area found under the bars"; return 1; }
  # The menu's words are the first band of ink at the left, the File bar's pictures the second.
  bands=($("$pixels" bands "$last_shot" "$wx" "$wy" 200 $((top_bars - wy)) EFEFEF 60 | awk '{print $1, $2}'))
  if [[ ${#bands[@]} -lt 4 ]]; then
    fail "no row of button pictures under the menu (ink bands: ${bands[*]:-none})"
    return 1
  fi
  row_top=${bands[2]} row_bottom=${bands[3]}
  if ((row_bottom - row_top < 10 || row_bottom - row_top > 17)); then
    fail "the File bar's pictures are not 16 x 15 cells high (rows $row_top to $row_bottom)"
    return 1
  fi
  by=$(((row_top + row_bottom) / 2))
  # Along the row: the bar's grip first, then its buttons; on to the Resistor button.
  local x read seen_grip=0 seen_new=0 resistor_x=""
  for ((x = wx + 3; x < wx + 700; x += 7)); do
    xdotool mousemove "$x" "$by"
    sleep 0.25
    shot
    read=$(main_status)
    [[ $read == toolbarfile* ]] && seen_grip=1
    [[ $read == createsanew* ]] && seen_new=1
    if [[ $read == resistor* ]]; then
      resistor_x=$((x + 4))
      break
    fi
  done
  ((seen_grip)) || fail "over the File bar's free space the status bar does not read Tool bar:File"
  ((seen_new)) || fail "over the New button the status bar does not show its prompt"
  [[ -n $resistor_x ]] || fail "no Resistor palette button along the bars (last read: \"$read\")"
  ((case_failed)) && return 1
  # The prompt goes with the pointer: off the bars, no button's prompt stays.
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2))
  sleep 0.5
  shot
  read=$(main_status)
  if [[ $read == resistor* ]]; then
    fail "off the bars the status bar keeps the Resistor button's prompt (read: \"$read\")"
    return 1
  fi

  # Ctrl+0 hides all six bars, and again shows them.
  key_to "$main" ctrl+0
  sleep 1
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot hidden
  local top_hidden top_again
  top_hidden=$(area_top)
  if [[ -z $top_hidden ]] || ((top_hidden > top_bars - row_bottom + row_top)); then
    fail "Ctrl+0 did not hide the bars (drawing area top $top_bars, then ${top_hidden:-none})"
    return 1
  fi
  key_to "$main" ctrl+0
  sleep 1
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  top_again=$(area_top)
  if [[ $top_again != "$top_bars" ]]; then
    fail "Ctrl+0 again did not bring the bars back (drawing area top $top_bars, now ${top_again:-none})"
    return 1
  fi

  # The Resistor button: from Select mode to Component mode, the resistor's ghost follows the
  # pointer and a click places it.
  key_to "$main" ctrl+e
  sleep 0.3
  xdotool mousemove "$resistor_x" "$by" click 1
  sleep 0.5
  geometry "$main"
  local px=$((wx + ww / 2)) py=$((wy + wh / 2)) blue
  part_follows_pointer "$px" "$py" "the Resistor button" || return 1
  xdotool click 1
  sleep 0.5
  xdotool mousemove $((wx + 20)) $((wy + wh - 60))
  sleep 0.8
  shot
  keep_shot placed
  blue=$("$pixels" count "$last_shot" $((px)) $((py - 20)) 200 120 0000FF 40)
  if ((blue < 20)); then
    fail "the click did not place a part ($blue blue pixels where it went)"
    return 1
  fi
  # Placing it asks for its attributes, in the dialog named after the part.
  if ! wait_window "^Resistor:" 30; then
    shot
    fail "the part placed is not a resistor (no Resistor attribute dialog came up)"
    return 1
  fi
}

# ---- 2. a batch run's PDF shows the curves in colour -------------------------------------
case_batch_pdf() {
  printf 'rc-filter.ckt /T /PA\n' >"$scratch/spice/jobs.bat"
  launch @spice/jobs.bat
  if ! wait_exit 180; then
    shot
    fail "the batch run did not end within 180 s"
    return 1
  fi
  local pdf="$scratch/spice/rc-filter.tran.pdf"
  if [[ ! -s $pdf ]]; then
    fail "the batch run wrote no $(basename "$pdf") (exit status $exit_status)"
    return 1
  fi
  if ! pdftoppm -r 100 -f 1 -l 1 "$pdf" "$scratch/page" || ! convert "$scratch"/page*.ppm "$scratch/page.ppm"; then
    fail "pdftoppm cannot read the PDF"
    return 1
  fi
  last_shot=""
  local page="$scratch/page.ppm" width
  width=$(head -c 20 "$page" | awk 'NR==2 {print $1}')
  local name colour columns
  for name in blue red; do
    colour=${colour_of[$name]}
    columns=$("$pixels" columns "$page" 0 0 0 0 "$colour" 60)
    if ((columns * 100 < width * 30)); then
      mkdir -p "$shots"
      convert "$page" "$shots/$case_name.png" 2>/dev/null
      cp "$pdf" "$shots/$case_name.pdf"
      fail "the $name curve (#$colour) shows in $columns of $width columns of the PDF page ($shots/$case_name.png); its commonest colours:" \
        $("$pixels" top "$page" 0 0 0 0 6 | awk '{printf "#%s ", $1}')
      return 1
    fi
  done
}

# ---- 3. text windows ----------------------------------------------------------------------
# Opens the deck as a text window and waits for it; the text area (below the
# menu bar, left of the scroll bar, above the status bar) in tx ty tw th.
open_text() {
  start_program "$(basename "$1")" "the text window of $1 did not open" "$1" || return 1
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the text window did not settle" || return 1
  # The menu bar ends at the last of the top rows that are mostly its grey.
  local last menu_end=$wy
  last=$("$pixels" rows "$last_shot" "$wx" "$wy" "$ww" 60 EFEFEF 2 | tail -n 1)
  [[ -n $last ]] && menu_end=$((last + 1))
  tx=$wx ty=$((menu_end + 1)) tw=$((ww - 30)) th=$((wh - (menu_end - wy) - 40))
}

# Text bands of the text area: "top bottom left right" lines.
text_bands() { "$pixels" bands "$last_shot" "$tx" "$ty" "$tw" "$th" FFFFFF 80; }

case_text_line1() {
  open_text spice/rc-filter.ckt || return 1
  local bands first left min_left
  bands=$(text_bands | head -n 6)
  if [[ -z $bands ]]; then
    fail "the text window shows no text"
    return 1
  fi
  first=$(head -n 1 <<<"$bands")
  read -r b_top b_bottom left _ <<<"$first"
  min_left=$(awk 'NR == 1 || $3 < m {m = $3} END {print m}' <<<"$bands")
  local line1 expected read
  line1=$(head -n 1 "$scratch/spice/rc-filter.ckt")
  expected=$(plain <<<"$line1" | head -c 8)
  read=$(ocr "$tx" $((b_top - 3)) $((tw / 2)) $((b_bottom - b_top + 7)) 7)
  if ((left > min_left + 3)); then
    fail "line 1 starts $((left - min_left)) px right of the other lines: its first characters are hidden (read: \"$read\")"
    return 1
  fi
  if [[ $(plain <<<"$read") != "$expected"* ]]; then
    fail "the first text line does not read as line 1 \"$line1\" from its first character (read: \"$read\")"
    return 1
  fi
}

# The number of the first visible line of the long deck (its lines say "Line NNN").
first_line_number() {
  local first b_top b_bottom
  first=$(text_bands | head -n 1)
  read -r b_top b_bottom _ <<<"$first"
  [[ -n ${b_top:-} ]] || return 1
  # "ine": the caret stands on the first column of line 1, over its "L".
  # The recognition often takes the font's dotted zero for "@" or "O".
  ocr "$tx" $((b_top - 3)) $((tw / 2)) $((b_bottom - b_top + 7)) 7 | grep -o -i -E 'ine [0-9@O]{3}' | head -n 1 |
    tr '@Oo' '000' | grep -o -E '[0-9]{3}' | sed 's/^0*//'
}

case_text_scroll() {
  {
    echo "Line 001 of a deck of 200 lines"
    for ((n = 2; n <= 199; n++)); do printf '* Line %03d of a deck of 200 lines\n' "$n"; done
    echo ".END"
  } >"$scratch/spice/long.ckt"
  open_text spice/long.ckt || return 1
  local before after
  before=$(first_line_number)
  if [[ $before != 1 ]]; then
    fail "the long deck does not show its line 1 first (read: \"${before:-nothing}\")"
    return 1
  fi
  # The vertical scroll bar runs down the right edge of the text window: a
  # click into its trough, above the lower arrow, pages down.
  xdotool mousemove $((wx + ww - 8)) $((wy + wh - 80)) click 1
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  after=$(first_line_number)
  if [[ -z $after || $after -le 1 ]]; then
    fail "a click on the scroll bar did not scroll: the first visible line reads \"${after:-nothing}\""
    return 1
  fi
}

# A deck longer than its cascaded window, scrolled to its end there, then run:
# when Exit Analysis closes the plot the deck's window comes back maximised,
# holding the whole text, and shows it from line 1 (it showed the lines from
# the middle on, with no scroll bar to bring the others back).
case_text_after_analysis() {
  {
    echo "Line 001 of a deck scrolled before its run"
    for ((n = 2; n <= 40; n++)); do printf '* Line %03d of the comments\n' "$n"; done
    tail -n +2 "$scratch/spice/rc-filter.ckt"
  } >"$scratch/spice/scrolled.ckt"
  open_text spice/scrolled.ckt || return 1
  key_to "$main" shift+F5
  sleep 1
  key_to "$main" ctrl+End
  sleep 0.5
  key_to "$main" alt+1
  press_run && wait_plot || return 1
  key_to "$main" F3
  if ! wait_for 20 eval '[[ $(xdotool getwindowname "$main" 2>/dev/null) == *"scrolled.ckt]" ]]'; then
    shot
    fail "after Exit Analysis the deck's window is not the maximised one: \"$(xdotool getwindowname "$main" 2>/dev/null)\""
    return 1
  fi
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot after
  local first
  first=$(first_line_number)
  if [[ $first != 1 ]]; then
    fail "after the analysis the deck's window shows line \"${first:-none}\" first, not line 1"
    return 1
  fi
}

# A schematic file opens with its page drawn: the parts through their shapes
# in the component colour (blue), the wires in the wire colour (green); its
# page tabs still read Main and Text, and no text page's
# editor lies over the page.
case_schematic_page() {
  open_text amp.cir || return 1
  local colour name count
  for colour in 0000FF:parts 008000:wires; do
    name=${colour#*:} colour=${colour%%:*}
    count=$("$pixels" count "$last_shot" "$tx" "$ty" "$tw" "$th" "$colour" 40)
    if ((count < 40)); then
      fail "the schematic page shows no $name: $count pixels of #$colour (top colours: $("$pixels" top "$last_shot" "$tx" "$ty" "$tw" "$th" 6 | awk '{printf "#%s ", $1}'))"
      return 1
    fi
  done
  # The tab strip ends where the pane's horizontal scroll bar begins.
  local read
  read=$(screen_text "$tx" $((ty + th + 5)) 180 $((wy + wh - ty - th - 5)) 7 | plain)
  if [[ $read != *main*text* ]]; then
    fail "the page tabs (Main, Text) do not show along the bottom (read: \"$read\")"
    return 1
  fi
}

# ---- 3b. schematic pages look as stored ----------------------------------------------------
# A schematic circuit opens in the program's main window at its own fixed
# place and size (maximised on the fixed screen, its document window maximised
# inside), and the drawing area of its page matches the stored image within a
# small tolerance. Only the drawing area is compared: the menu bar, the page
# tabs and the status bar (its clock and hover texts) are left out, and the
# pointer is moved off the page first.
case_schematic() {
  local circuit=$1 box bx by bw bh
  # The pointer out of the way before the window maps: a window that comes up
  # under it lights the node it rests on, and that highlight stays until the
  # pointer meets another node, leaving the window or not.
  xdotool mousemove 1279 1023
  open_circuit "$circuit" || return 1
  # A main window the window manager did not maximise is given the screen's
  # size, so that the page always shows the same part of the drawing.
  if ! xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_HORZ; then
    xdotool windowmove --sync "$main" 0 0 >/dev/null 2>&1
    xdotool windowsize --sync "$main" 1280 1000 >/dev/null 2>&1
  fi
  xdotool mousemove 1279 1023
  # Settled at the geometry it still has afterwards (a window maximised late
  # moves under the first wait).
  local settled_at=""
  for _ in 1 2 3; do
    geometry "$main"
    expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the window of $circuit did not settle" || return 1
    settled_at="$wx $wy $ww $wh"
    geometry "$main"
    [[ $settled_at == "$wx $wy $ww $wh" ]] && break
  done
  # The drawing area: the box around the window's centre between the rows
  # and columns of the chrome's grey, less two pixels of frame on each side.
  box=$("$pixels" inner "$last_shot" "$wx" "$wy" "$ww" "$wh" EFEFEF 2)
  read -r bx by bw bh <<<"$box"
  if [[ -z $box ]] || ((bw < 200 || bh < 200)); then
    fail "no drawing area found in the window of $circuit (found: \"$box\")"
    return 1
  fi
  match_reference "$case_name" $((bx + 2)) $((by + 2)) $((bw - 4)) $((bh - 4))
}

# ---- 3c. a generated filter circuit looks as stored ---------------------------------------
# Design > Active Filters... draws the default design (a fourth-order
# Butterworth low pass of Sallen-Key stages) into the circuit it shows beside
# the designer. With the designer moved down out of the way, the upper part
# of the drawing area (the sources, the supplies and the first stage with its
# texts) matches the stored image: parts, their names and values, the ground
# symbols and the node names each in a place of its own.
case_schematic_filter() {
  local box bx by bw bh dialog
  xdotool mousemove 1279 1023
  main_start "for the filter designer" || return 1
  if ! xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_HORZ; then
    xdotool windowmove --sync "$main" 0 0 >/dev/null 2>&1
    xdotool windowsize --sync "$main" 1280 1000 >/dev/null 2>&1
    main_settle "at its fixed size" || return 1
  fi
  # The drawing area of the empty first circuit, before any dialog covers it.
  geometry "$main"
  shot
  box=$("$pixels" inner "$last_shot" "$wx" "$wy" "$ww" "$wh" EFEFEF 2)
  read -r bx by bw bh <<<"$box"
  if [[ -z $box ]] || ((bw < 600 || bh < 500)); then
    fail "no drawing area found in the main window (found: \"$box\")"
    return 1
  fi
  activate "$main"
  release_modifiers
  xdotool key alt+d
  sleep 0.5
  xdotool key a
  expect_window '^Active Filter Designer$' 60 "Design > Active Filters... opened no designer" || return 1
  dialog=$window
  xdotool windowmove --sync "$dialog" 0 $((by + 480)) >/dev/null 2>&1
  xdotool mousemove 1279 1023
  expect_settled 60 "$bx" "$by" "$bw" 440 "the generated circuit's page did not settle" || return 1
  keep_shot page
  match_reference "$case_name" $((bx + 2)) $((by + 2)) $((bw - 4)) 440 || return 1
  activate "$dialog"
  xdotool key Escape
}

# ---- 4. the limits dialog is on top -------------------------------------------------------
case_limits_on_top() {
  launch spice/rc-filter.ckt /T
  wait_limits || return 1
  geometry "$dialog"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  local topmost read
  on_top "$dialog" "the limits dialog" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *timerange* || $read != *run* ]]; then
    fail "the limits dialog's area does not show the dialog (no \"Time Range\" and \"Run\" read there)"
    return 1
  fi
}

# ---- the Distortion limits offer only sine sources ------------------------------------------
# Alt+8 on a deck with a sine voltage source, a sine current source, a pulse
# and a DC source opens the Distortion Analysis Limits; the Input Source Name
# list, opened, offers the two sine sources and neither of the others (a
# distortion run can drive only a sine source). The rows are read from the
# program.
case_distortion_sources() {
  printf 'Sources\nVSIN IN 0 SIN(0 1 1K)\nISIN 0 IN SIN(0 1M 1K)\nVPUL P 0 PULSE(0 1 0 1N 1N 1U 2U)\nVDC D 0 DC 1\nR1 IN 0 1K\nR2 P 0 1K\nR3 D 0 1K\n.END\n' >"$scratch/sources.ckt"
  open_circuit sources.ckt || return 1
  activate "$main"
  release_modifiers
  dialog_by_key "^Distortion Analysis Limits" 90 "Alt+8 did not open the Distortion Analysis Limits" 30 xdotool key alt+8 || return 1
  local dialog=$window label lx ly lw lh offered
  # The field lies right of its label ("Input Source Name"), as wide as the
  # label and more: a click into its left part gives it the focus.
  shot_controls
  label=$(awk -F'\t' '$6 == "Input Source Name" { print $1, $2, $3, $4; exit }' "$last_shot.tsv")
  if [[ -z $label ]]; then
    fail "the dialog shows no Input Source Name label"
    return 1
  fi
  read -r lx ly lw lh <<<"$label"
  activate "$dialog"
  xdotool mousemove $((lx + lw * 113 / 90)) $((ly + lh / 2)) click 1
  sleep 0.3
  xdotool key alt+Down
  sleep 1
  shot
  keep_shot list
  offered=$(controls_in 0 0 4000 4000 | grep -xE 'VSIN|ISIN|VPUL|VDC' | sort | tr '\n' ' ')
  xdotool key Escape
  if [[ $offered != "ISIN VSIN " ]]; then
    fail "the Input Source Name list does not offer exactly the sine sources ISIN and VSIN (offered: \"$offered\")"
    return 1
  fi
}

# ---- the Sensitivity dialog offers a BSIM3 model's own parameters --------------------------
# Alt+6 on a deck with a BSIM3 (LEVEL=8) card opens the Sensitivity dialog;
# the deck was never run, and the table shows the output its .SENS statement
# names. With Model chosen, the model NMOS NB is offered with the parameters
# of its own level that can be varied: the list starts at L, not at the
# selectors LEVEL and VERSION, and typing VTH in it finds VTH0, which the
# level 1-3 table lacks. The rows are read from the program.
case_sensitivity_bsim3() {
  printf 'bsim3 stage\nVS S 0 1.8\nVG G 0 1.2\nRL S D 10K\nM1 D G 0 0 NB W=2U L=0.5U\n.MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4N)\n.SENS V(D)\n.END\n' >"$scratch/bsim3.ckt"
  open_circuit bsim3.ckt || return 1
  activate "$main"
  release_modifiers
  dialog_by_key "^Sensitivity$" 90 "Alt+6 did not open the Sensitivity dialog" 30 xdotool key alt+6 || return 1
  local dialog=$window model first fx fy fw fh offered
  keep_shot outputs
  # A radio button takes a click on its circle or its text, not on the rest
  # of its row.
  shot_controls
  if ! awk -F'\t' '$5 == "item" && $6 == "V(D)" { found = 1 } END { exit !found }' "$last_shot.tsv"; then
    key_to "$dialog" Escape
    fail "the Sensitivity dialog does not show the output V(D) of the deck's .SENS statement (items: $(awk -F'\t' '$5 == "item" { printf "%s|", $6 }' "$last_shot.tsv" | cut -c1-200))"
    return 1
  fi
  model=$(awk -F'\t' '$5 == "button" && $6 == "Model" { print $1, $2, $3, $4; exit }' "$last_shot.tsv")
  if [[ -z $model ]]; then
    fail "the Sensitivity dialog shows no Model choice"
    return 1
  fi
  read -r fx fy fw fh <<<"$model"
  activate "$dialog"
  xdotool mousemove $((fx + 8)) $((fy + fh / 2)) click 1
  sleep 1
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot model
  shot_controls
  if ! awk -F'\t' '$5 == "item" && $6 == "NMOS NB" { found = 1 } END { exit !found }' "$last_shot.tsv"; then
    fail "with Model chosen the dialog does not offer NMOS NB (offered: $(awk -F'\t' '$5 == "item" { printf "%s|", $6 }' "$last_shot.tsv" | cut -c1-200))"
    return 1
  fi
  # The parameter list starts with L, LEVEL and VERSION left out: a click on
  # it gives the list the focus, and typing looks the parameter up.
  if awk -F'\t' '$5 == "item" && ($6 == "LEVEL" || $6 == "VERSION") { found = 1 } END { exit !found }' "$last_shot.tsv"; then
    key_to "$dialog" Escape
    fail "the parameter list of NMOS NB offers the selector LEVEL or VERSION"
    return 1
  fi
  first=$(awk -F'\t' '$5 == "item" && $6 == "L" { print $1, $2, $3, $4; exit }' "$last_shot.tsv")
  if [[ -z $first ]]; then
    key_to "$dialog" Escape
    fail "the parameter list of NMOS NB does not start with L (items: $(awk -F'\t' '$5 == "item" { printf "%s|", $6 }' "$last_shot.tsv" | cut -c1-200))"
    return 1
  fi
  read -r fx fy fw fh <<<"$first"
  xdotool mousemove $((fx + fw / 2)) $((fy + fh / 2)) click 1
  sleep 0.3
  xdotool type --delay 60 "VTH"
  sleep 1
  shot
  keep_shot vth0
  offered=$(controls_in "$wx" "$wy" "$ww" "$wh" | grep -x 'VTH0')
  key_to "$dialog" Escape
  if [[ $offered != VTH0 ]]; then
    fail "the parameter list of the BSIM3 model NMOS NB does not offer VTH0"
    return 1
  fi
}

# Opens the Stepping dialog by F11 over the open transient of a BSIM3 stage
# (the file $1), chooses $2 (Model or Component), names $3 and sets items to
# the entries of the parameter list ("|" after each) and first_items to those
# of its first rows shown; when VTH0 is not among them, typing VTH looks it
# up in the list. With $4, that entry is then typed and chosen, and edits are
# set to the texts of the dialog's edit boxes ("|" after each).
stepping_parameters_of() {
  local file=$1 choice=$2 name=$3 pick=${4:-}
  printf 'bsim3 stage\nVS S 0 1.8\nVG G 0 1.2\nRL S D 10K\nM1 D G 0 0 NB W=2U L=0.5U\n.MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=0.5)\n.TRAN 1N 10N\n.END\n' >"$scratch/$file"
  launch "$file" /T
  wait_limits || return 1
  main=$(find_window "^Tarnwick")
  release_modifiers
  dialog_by_key "^Stepping\$" 30 "F11 opened no Stepping dialog" 30 key_to "$dialog" F11 || return 1
  local stepping=$window button label lx ly lw fx fy fw fh
  shot_controls
  button=$(awk -F'\t' -v choice="$choice" '$5 == "button" && $6 == choice { print $1, $2, $3, $4; exit }' "$last_shot.tsv")
  label=$(awk -F'\t' '$5 == "label" && $6 == "Step What" { print $1, $2, $3, $4; exit }' "$last_shot.tsv")
  if [[ -z $button || -z $label ]]; then
    fail "the Stepping dialog shows no $choice choice or no Step What: $(controls_in "$wx" "$wy" "$ww" "$wh" | tr '\n' '|')"
    return 1
  fi
  read -r fx fy fw fh <<<"$button"
  activate "$stepping"
  xdotool mousemove $((fx + 8)) $((fy + fh / 2)) click 1
  sleep 0.5
  # The name box stands right of its label (14 and 70 dialog units from the edge).
  read -r lx ly lw _ <<<"$label"
  xdotool mousemove $((lx + lw * 111 / 50)) $((ly + 4)) click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 60 "$name"
  # Tab takes the name and goes on to the parameter box; Alt+Down opens its
  # list, and typing looks an entry up in it.
  xdotool key Tab
  sleep 0.5
  xdotool key alt+Down
  sleep 1
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot list
  shot_controls
  items=$(awk -F'\t' '$5 == "item" { printf "%s|", $6 }' "$last_shot.tsv")
  first_items=$items
  if [[ $items != *"|VTH0|"* && $items != "VTH0|"* ]]; then
    xdotool type --delay 60 "VTH"
    sleep 1
    shot
    keep_shot vth0
    shot_controls
    items=$(awk -F'\t' '$5 == "item" { printf "%s|", $6 }' "$last_shot.tsv")
  fi
  if [[ -n $pick ]]; then
    # The list looks the typed entry up; Return chooses it and closes the
    # list, and the dialog suggests a range about its present value.
    sleep 1
    xdotool type --delay 60 "$pick"
    sleep 0.5
    xdotool key Return
    sleep 1
    wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
    shot
    keep_shot picked
    shot_controls
    edits=$(awk -F'\t' '$5 == "edit" { printf "%s|", $6 }' "$last_shot.tsv")
    key_to "$stepping" Escape
    return 0
  fi
  key_to "$stepping" Escape
  sleep 0.3
  key_to "$stepping" Escape
}

# With Model chosen and NMOS NB named, the Stepping dialog's parameter list is
# the card's own (VTH0), not the level 1-3 table the keyword NMOS names (LEVEL,
# VTO, KP ...).
case_stepping_bsim3() {
  local items
  stepping_parameters_of bsim3step.ckt Model "NMOS NB" || return 1
  if [[ $items != *"|VTH0|"* && $items != "VTH0|"* ]]; then
    fail "the parameter list of the BSIM3 model NMOS NB does not offer VTH0 (offered: $(cut -c1-300 <<<"$items"))"
    return 1
  fi
  if [[ $items == *"|VTO|"* || $items == *"|KP|"* ]]; then
    fail "the parameter list of the BSIM3 model NMOS NB offers level 1-3 parameters (offered: $(cut -c1-300 <<<"$items"))"
    return 1
  fi
}

# With Component chosen and the transistor M1 named, the parameter list offers
# the sizes of its own line first (value.l, value.w ...; a transistor has no
# value), then the parameters of its own model (VTH0 of the BSIM3 card),
# without the selectors LEVEL and VERSION.
case_stepping_part_model() {
  local items first_items
  stepping_parameters_of bsim3part.ckt Component M1 || return 1
  if [[ $first_items != *"|value.w|"* || $first_items != *"|value.l|"* ]]; then
    fail "the parameter list of the transistor M1 does not begin with its sizes value.l and value.w (shown first: $(cut -c1-300 <<<"$first_items"))"
    return 1
  fi
  if [[ $items != *"|VTH0|"* && $items != "VTH0|"* ]]; then
    fail "the parameter list of the transistor M1 does not offer its model's VTH0 (offered: $(cut -c1-300 <<<"$items"))"
    return 1
  fi
  if [[ $items == "LEVEL|"* || $items == *"|LEVEL|"* || $items == *"|VERSION|"* ]]; then
    fail "the parameter list of the transistor M1 offers the selector LEVEL or VERSION (offered: $(cut -c1-300 <<<"$items"))"
    return 1
  fi
}

# The transistor M1's width chosen in the Stepping dialog: the range suggested
# is about the W its line gives (2U: From 1e-06, To 4e-06), not 0 to 0 as the
# card's own W, which the line overrides, would give.
case_stepping_part_size() {
  local items first_items edits
  stepping_parameters_of bsim3size.ckt Component M1 value.w || return 1
  if [[ $edits != *"|1e-06|"* && $edits != "1e-06|"* ]] || [[ $edits != *"|4e-06|"* ]]; then
    fail "the range suggested for M1's value.w is not about its W of 2U (edits: $(cut -c1-300 <<<"$edits"))"
    return 1
  fi
}

# The DC Analysis Limits of a deck that sweeps a BSIM3 card's VTH0: the
# Variable 1 parameter list is the card's own, so it shows VTH0 chosen (the
# level 1-3 table the keyword NMOS names has no VTH0, and fell back to LEVEL).
case_dc_limits_bsim3() {
  printf 'bsim3 sweep\nVS S 0 1.8\nVG G 0 1.2\nRL S D 10K\nM1 D G 0 0 NB W=2U L=0.5U\n.MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=0.5)\n.DC NMOS NB(VTH0) 0.3 0.9 0.1\n.PRINT DC V(D)\n.END\n' >"$scratch/bsim3dc.ckt"
  launch bsim3dc.ckt /D
  wait_limits "DC Analysis Limits" || return 1
  geometry "$dialog"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot limits
  shot_controls
  local combos
  combos=$(awk -F'\t' '$5 == "combo" { printf "%s|", $6 }' "$last_shot.tsv")
  key_to "$dialog" Escape
  if [[ $combos != *"|VTH0|"* && $combos != "VTH0|"* ]]; then
    fail "the DC limits do not show VTH0 as the parameter of NMOS NB (lists show: $(cut -c1-300 <<<"$combos"))"
    return 1
  fi
}

# ---- the Distortion limits show their rows at once -----------------------------------------
# Alt+8 on a deck with a sine source opens the Distortion Analysis Limits with
# the rows the run plots already in the grid, before any field is touched: the
# harmonics of the output expression and its individual and cumulative
# distortion at the fundamental, against F, and the output itself against T.
# The cells and the field are read from the program.
case_distortion_rows_at_once() {
  printf 'Harmonics\nVSIN IN 0 SIN(0 1 1K)\nR1 IN OUT 1K\nR2 OUT 0 1K\n.END\n' >"$scratch/harmonics.ckt"
  open_circuit harmonics.ckt || return 1
  activate "$main"
  release_modifiers
  dialog_by_key "^Distortion Analysis Limits" 90 "Alt+8 did not open the Distortion Analysis Limits" 30 xdotool key alt+8 || return 1
  local dialog=$window
  shot
  keep_shot rows
  # Each row's P, X Expression, Y Expression and X Range cells, top to bottom,
  # read from the program (a row without a plot number shows an empty P cell,
  # which is not listed). A dialog opened without the rows shows a single row
  # of V(IN) against T.
  shot_controls
  local column cells=()
  for column in "P" "X Expression" "Y Expression" "X Range"; do
    cells+=("$(awk -F'\t' -v head="$column" '
      $5 == "button" && $6 == head && !found { left = $1; right = $1 + $3; below = $2 + $4; found = 1; next }
      { rows[NR] = $0 }
      END {
        for (i in rows) {
          split(rows[i], f, "\t")
          cx = f[1] + f[3] / 2
          if (f[5] == "edit" && cx >= left && cx < right && f[2] >= below) print f[2] "\t" f[6]
        }
      }' "$last_shot.tsv" | sort -n | cut -f2 | tr '\n' ' ')")
  done
  if [[ ${cells[0]} != "1 2 4 " || ${cells[1]} != "F F F T " ||
        ${cells[2]} != "HARM(V(IN)) IHD(HARM(V(IN)),10000) THD(HARM(V(IN)),10000) V(IN) " ||
        ${cells[3]} != "100000 100000 100000 TMAX " ]]; then
    fail "the Distortion Analysis Limits do not show their four rows as they open (P: \"${cells[0]}\", X Expression: \"${cells[1]}\", Y Expression: \"${cells[2]}\", X Range: \"${cells[3]}\")"
    return 1
  fi
}

# ---- 5. the cursor readout shows numbers --------------------------------------------------
digits() { tr -cd '0-9' | wc -c; }

case_cursor_readout() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  # The legend rows under the plot: without cursors they hold only labels
  # and the X scale's numbers.
  local ly=$((wy + wh * 88 / 100)) lh=$((wh * 12 / 100)) before after
  before=$(ocr "$wx" "$ly" "$ww" "$lh" | digits)
  activate "$main"
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
  xdotool key F8
  sleep 0.5
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the plot did not settle in cursor mode" || return 1
  after=$(ocr "$wx" "$ly" "$ww" "$lh" | digits)
  if ((after < before + 6)); then
    fail "cursor mode shows no readout numbers under the plot ($before digits read before, $after after)"
    return 1
  fi
}

# Alt+F4 in window $1 with the quit question ("Quit Tarnwick?") answered Yes,
# as a person would; then waits up to $2 seconds for the program to end by
# itself (wait_exit). 1 when it does not end: the caller names that failure.
quit_by_alt_f4() {
  activate "$1"
  xdotool key alt+F4
  if wait_window "^Tarnwick$" 20; then
    activate "$window"
    key_to "$window" Return
  fi
  wait_exit "$2"
}

# Scope > Keep Cursors on Same Branch over a transient's plot in Cursor mode:
# on in a fresh program, its check mark shows in the Scope menu; K in the open
# menu switches it off and the mark goes (only the mark: the two menu pictures
# differ in a few pixels); quitting keeps the choice in tarn.dat as AlignZ=No.
case_keep_cursors_branch() {
  # A settings file without the key leaves the switch at its start-up value, on.
  [[ -f $scratch/tarn.dat ]] && sed -i '/^AlignZ=/d' "$scratch/tarn.dat"
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
  xdotool key F8
  sleep 0.5
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the plot did not settle in cursor mode" || return 1
  local checked unchecked changed read
  activate "$main"
  xdotool key alt+s
  sleep 1
  shot
  keep_shot checked
  checked=$last_shot
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *keepcursorsonsamebranch* ]]; then
    fail "the Scope menu does not show Keep Cursors on Same Branch (read: ${read:0:200})"
    return 1
  fi
  xdotool key k
  sleep 0.7
  activate "$main"
  xdotool key alt+s
  sleep 1
  shot
  keep_shot unchecked
  unchecked=$last_shot
  changed=$("$pixels" diff "$checked" "$unchecked" "$wx" "$wy" "$ww" "$wh" 0)
  if ((changed < 8 || changed > 600)); then
    fail "choosing Keep Cursors on Same Branch changed $changed pixels of the reopened Scope menu (its check mark only expected)"
    return 1
  fi
  xdotool key Escape Escape
  sleep 0.4
  if ! quit_by_alt_f4 "$main" 30; then
    shot
    fail "the program did not quit on Alt+F4 within 30 s (a question left open?)"
    return 1
  fi
  if ! grep -q '^AlignZ=No' "$scratch/tarn.dat" 2>/dev/null; then
    fail "tarn.dat does not keep Keep Cursors on Same Branch switched off: $(grep -i '^AlignZ' "$scratch/tarn.dat" | tr '\r\n' '  ')"
    return 1
  fi
}

# ---- 6. runs leave the deck as it was -----------------------------------------------------
# Every shipped file of the decks' folder is byte-identical to the source tree's.
check_decks_unchanged() {
  local f changed=()
  for f in "$top"/data/examples/spice/*; do
    cmp -s "$f" "$scratch/spice/$(basename "$f")" || changed+=("$(basename "$f")")
  done
  if [[ ${#changed[@]} -gt 0 ]]; then
    mkdir -p "$shots"
    for f in "${changed[@]}"; do cp "$scratch/spice/$f" "$shots/$case_name-$f"; done
    fail "$1 changed ${changed[*]} (kept in $shots/$case_name-*)"
    return 1
  fi
}

case_deck_unchanged() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  if ! quit_by_alt_f4 "$main" 30; then
    shot
    fail "the program did not quit on Alt+F4 within 30 s (a question left open?)"
    return 1
  fi
  check_decks_unchanged "a run and quitting without edits"
}

# A schematic circuit opened for an analysis and closed without edits asks
# only the quit question, never to save the circuit, and stays byte-identical.
case_circuit_unchanged() {
  launch amp.cir /T
  wait_limits || return 1
  main=$(find_window "^Tarnwick")
  activate "$main"
  xdotool key alt+F4
  # Each question is read before it is answered: the quit question gets Yes
  # (again, when a key came before it was ready); a save question fails.
  local end=$((SECONDS + 30)) question read
  while alive && ((SECONDS < end)); do
    question=$(find_window "^Tarnwick$")
    if [[ -n $question ]]; then
      geometry "$question"
      shot
      read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
      if [[ $read == *savechanges* ]]; then
        fail "quitting asked to save the untouched amp.cir"
        return 1
      fi
      activate "$question"
      key_to "$question" Return
    fi
    sleep 1
  done
  if ! wait_exit 30; then
    shot
    fail "the program did not quit within 30 s"
    return 1
  fi
  if ! cmp -s "$top/data/examples/amp.cir" "$scratch/amp.cir"; then
    fail "the run changed amp.cir"
    return 1
  fi
}

case_deck_unchanged_offscreen() {
  QT_QPA_PLATFORM=offscreen launch spice/rc-filter.ckt /T
  if ! wait_exit 180; then
    fail "the off-screen run did not end within 180 s"
    return 1
  fi
  check_decks_unchanged "an off-screen run"
}

# ---- 7. the characteristic-curve window ---------------------------------------------------
# "Plot" in the Attribute dialog of a circuit's only part opens the curve
# window beside the dialog with the first curve drawn in the first curve
# colour along at least `least` percent of the plot's width: a diode's
# forward curve rises between 0.75 and 0.9 V of its 0-2 V axis, an NPN's
# output family runs along the whole Vce axis.
case_curve_window() {
  local part=$1 least=$2 columns limits="DC Analysis Limits" field=variable1range
  case $part in
    Diode) attr_circuit Diode D1 DA ".MODEL DA D (IS=1e-14 N=1.5)" ;;
    NPN) attr_circuit NPN Q1 QN ".MODEL QN NPN (IS=1e-15 BF=80 BR=2)" ;;
    # A magnetic core's B-H loop: a transient run.
    K)
      attr_circuit K K1 KCORE ".MODEL KCORE CORE (MS=420K A=26 C=1.2 K=18 AREA=1 PATH=1)" "INDUCTORS,L1 COUPLING,1"
      limits="Transient Analysis Limits" field=timerange
      ;;
  esac
  open_attribute_dialog "^$part" || return 1
  if ! ocr_word plot "$wx" "$wy" "$ww" "$wh"; then
    fail "the $part's Attribute dialog shows no Plot button (read: \"$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)\")"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  expect_window "^Plot$" 90 "Plot in the $part's Attribute dialog opened no curve window" || return 1
  local plot=$window
  geometry "$plot"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the curve window did not settle" || return 1
  # Inside the plot frame: left of it the Y scale, under it the X scale and
  # above it the title, all in text colours that a curve shares.
  local px=$((wx + ww / 10)) py=$((wy + wh / 20)) pw=$((ww * 9 / 10)) ph=$((wh * 85 / 100))
  columns=$("$pixels" columns "$last_shot" "$px" "$py" "$pw" "$ph" "${colour_of[blue]}" 40)
  if ((columns * 100 < pw * least)); then
    fail "the $part's curve (#${colour_of[blue]}) shows in $columns of $pw columns of the curve window's plot; its commonest colours:" \
      $("$pixels" top "$last_shot" "$px" "$py" "$pw" "$ph" 6 | awk '{printf "#%s ", $1}')
    return 1
  fi
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-plot.png"
  # F9 in the window opens the small limits dialog of its curve's run, with
  # its Plot and Default buttons.
  activate "$plot"
  xdotool mousemove $((px + pw / 2)) $((py + ph / 2)) click 1
  dialog_by_key "^$limits\$" 30 "F9 in the curve window opened no $limits dialog" 20 xdotool key F9 || return 1
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-limits.png"
  local read
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  # (The default button's focus frame hides "Plot" from the reader.)
  if [[ $read != *$field* || $read != *default* || $read != *close* ]]; then
    fail "the curve's limits dialog does not show its range field and its Default and Close buttons (read: \"$read\")"
    return 1
  fi
}

# ---- 8. the run's values on the schematic ---------------------------------------------------
# After the transient's operating point the common-emitter stage shows, once
# Options > View > Node Voltages / States, Current, Power and Condition are
# on, its node voltages in node-label boxes (the collector at 6.803 V, worked
# out as 12 V - 4.7K x 1.1 mA), its currents in boxes of the current colour,
# and the powers and the transistor's condition (LIN) in the power colour.
# Before the switches the page shows none of them.
case_run_values() {
  launch transistor-amp.cir /T
  press_run && wait_plot || return 1
  activate "$main"
  # The schematic's window is the second of the Windows menu's list.
  xdotool key alt+w
  sleep 0.5
  xdotool key 2
  sleep 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle"; return 1; }
  local labels boxes read k
  labels=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF00FF 40)
  if ((labels > 20)); then
    fail "node labels show before they were asked for ($labels pixels of #FF00FF)"
    return 1
  fi
  for k in v c p o; do
    xdotool key alt+o
    sleep 0.4
    xdotool key v
    sleep 0.4
    xdotool key "$k"
    sleep 0.6
  done
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle after the view switches"; return 1; }
  labels=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF00FF 40)
  boxes=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 40)
  if ((labels < 150 || boxes < 400)); then
    fail "the run values do not show: $labels pixels of node-label #FF00FF, $boxes of power #FF0000"
    return 1
  fi
  # The grid's dots unsettle the reader: a few crops of the drawing's corner
  # are read, and one must show both texts.
  local found=0 all="" off
  for off in 20 40 60; do
    read=$(screen_text "$wx" $((wy + off)) 700 450 11 | tr '[:upper:]' '[:lower:]' | tr -d ' ')
    all+=" $read"
    if [[ $read == *6.803* && $read == *lin* ]]; then
      found=1
      break
    fi
  done
  if ((found == 0)); then
    fail "the collector's 6.803 V and the transistor's LIN are not read on the schematic (read: \"$(tr '\n' ' ' <<<"$all" | cut -c1-300)\")"
    return 1
  fi
}

# ---- 9. the schematic's dialogs read well on X -------------------------------------------------
# The graphic object dialogs and the grid-text sheet, built with the X fonts
# of the stage's display: no control cut off, covering another or reaching
# outside its dialog (the schematic tests' layout checks, run on X).
case_schematic_dialogs() {
  local tests="$build/tests/schematic/schematic_tests" out="$scratch/dialogs.txt"
  if [[ ! -x $tests ]]; then
    fail "$tests is missing; build the test build first"
    return 1
  fi
  if ! (cd "$scratch" && DISPLAY=$DISPLAY QT_QPA_PLATFORM=xcb timeout 120 "$tests" \
    --gtest_filter='GraphicObjectDialogs.*:GridTextSheet.*:ShapeEditDlgTest.*' >"$out" 2>&1); then
    fail "the schematic's dialogs lay out badly on X: $(grep -m 4 -A 4 Failure "$out" | tr '\n' ' ' | cut -c1-500)"
    return 1
  fi
}

# ---- 10. the hover readout of the schematic --------------------------------------------------
# Resting over empty paper the status bar's track pane tells the grid point;
# over the wire that the flag OUT names (node 7) the message pane tells the
# node's names. The page sits where the stored page images have it.
# The height of the document window's tool bar along the top of the main
# window's region wx wy ww wh in the last shot: from its top border row to
# its bottom one (rows mostly of the bar's border grey); 1 without a bar.
local_bar_height() {
  local edges first last row
  edges=($("$pixels" rows "$last_shot" "$wx" "$wy" "$ww" 200 808080 8))
  [[ ${#edges[@]} -ge 2 ]] || return 1
  first=${edges[0]} last=$first
  for row in "${edges[@]}"; do ((row <= first + 80)) && last=$row; done
  ((last > first)) || return 1
  echo $((last - first + 1))
}

case_schematic_hover() {
  open_circuit transistor-amp.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle"; return 1; }
  local bar read down
  bar=$((wy + wh - 24))
  # The page lies below the circuit window's tool bar: the points on it move
  # down by the bar's height.
  down=$(local_bar_height) || { fail "the circuit window shows no tool bar along its top"; return 1; }
  xdotool mousemove 700 $((700 + down))
  sleep 1
  shot
  read=$(screen_text $((wx + ww - 200)) "$bar" 200 24 7 | plain)
  if [[ $read != grid* ]]; then
    fail "over empty paper the track pane does not tell the grid point (read: \"$read\")"
    return 1
  fi
  xdotool mousemove 600 $((213 + down))
  sleep 1
  shot
  read=$(screen_text "$wx" "$bar" 600 24 7 | plain)
  if [[ $read != *nodenames7out* ]]; then
    fail "over the OUT wire the status bar does not read Node Names= 7,OUT (read: \"$read\")"
    return 1
  fi
}

# ---- 11. the Attribute dialog --------------------------------------------------------------
# A circuit of one diode: Select All and Enter open its Attribute dialog,
# which lays out on the screen showing the part's attributes; a library model
# picked by name and a value typed in reach the circuit with OK, and one Undo
# takes both back (read from the saved file each time).
attr_circuit() {
  local name=${1:-Diode} part=${2:-D1} model=${3:-DA} statement=${4:-.MODEL DA D (IS=1e-14 N=1)} extra=${5:-}
  awk -v name="$name" -v part="$part" -v model="$model" -v statement="$statement" -v extra="$extra" 'BEGIN {skip = 0}
    /^\[Comp\]/ && !done {
      print "[Comp]\nName=" name "\nGrid=30,20\n\n[Attr]\nONV=12,-10,PART," part "\nStyle=8192\n\n[Attr]\nONV=12,4,VALUE,\nStyle=8192\n\n[Attr]\nONV=12,18,MODEL," model "\nStyle=8192\n"
      # Further attributes, "NAME,value" words.
      n = split(extra, words, " ")
      for (i = 1; i <= n; ++i) print "[Attr]\nONV=12," 18 + 14 * i "," words[i] "\nStyle=8192\n"
      skip = 1; done = 1; next
    }
    /^\[Schematic\]/ {skip = 0}
    skip {next}
    # The text before it gives its length.
    /^Len=/ {held = $0; next}
    /^\.MODEL SIN1 SIN/ {print "Len=" length(statement); print statement; held = ""; next}
    held != "" {print held; held = ""}
    {print}' "$top/data/examples/rc-filter.cir" >"$scratch/attr.cir"
}

# Opens attr.cir, selects its one part and opens its Attribute dialog (title
# pattern $1); the dialog's id in `window`, its client area in wx wy ww wh and
# the main window's id in `main`. 1 when something does not come.
release_modifiers() {
  xdotool keyup Control_L Control_R Alt_L Alt_R Shift_L Shift_R Super_L 2>/dev/null || true
}

open_attribute_dialog() {
  open_circuit attr.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  # No modifier an earlier case's keys may have left down on this display.
  release_modifiers
  # Select mode first: a click in the mode the program starts in places a part.
  xdotool key ctrl+e
  sleep 0.3
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
  sleep 0.3
  xdotool key ctrl+a
  sleep 1
  xdotool key Return
  # The first dialog of a run reads the model libraries: slow under the sanitizers on a busy
  # machine. A try whose keys went astray is made once more.
  if ! wait_window "$1" 45; then
    release_modifiers
    activate "$main"
    xdotool key ctrl+a
    sleep 1
    xdotool key Return
  fi
  expect_window "$1" 45 "Select All and Enter did not open the Attribute dialog" || return 1
  geometry "$window"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
}

case_attribute_dialog() {
  attr_circuit
  open_attribute_dialog "^Diode" || return 1
  dialog=$window
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-open.png"
  local read screen_w screen_h
  read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
  if ((ww < 300 || wh < 200 || wx < 0 || wy < 0 || wx + ww > screen_w || wy + wh > screen_h)); then
    fail "the dialog does not lie whole on the ${screen_w}x${screen_h} screen: ${ww}x${wh} at $wx,$wy"
    return 1
  fi
  read=$(screen_text "$wx" "$wy" "$ww" $((wh / 2)) 6 | plain)
  if [[ $read != *partd1* || $read != *value* || $read != *syntax* || $read != *dsignal* ]]; then
    fail "the dialog does not show the diode's attributes, its buttons and the library's models (read: \"$read\")"
    return 1
  fi
  # The value field has the focus on the MODEL row, its text selected.
  xdotool type --delay 50 "DSIGNAL"
  xdotool key Tab
  sleep 0.5
  # Back to the attribute list, one row up to VALUE, whose value field then has the focus.
  xdotool key shift+Tab shift+Tab shift+Tab shift+Tab
  sleep 0.2
  xdotool key Up
  sleep 0.3
  xdotool type --delay 50 "3"
  sleep 0.2
  shot
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && convert "xwd:$last_shot" "$shots/$case_name-edited.png"
  xdotool key Return
  local end=$((SECONDS + 20))
  while [[ -n $(find_window "^Diode") ]] && ((SECONDS < end)); do sleep 0.3; done
  if [[ -n $(find_window "^Diode") ]]; then
    shot
    fail "OK did not close the Attribute dialog"
    return 1
  fi
  activate "$main"
  # Through the menus: the keys of the window's accelerators go to the view first.
  xdotool key alt+f
  sleep 0.5
  xdotool key s
  sleep 1.5
  if ! grep -q "MODEL,DSIGNAL" "$scratch/attr.cir" || ! grep -q "VALUE,3" "$scratch/attr.cir"; then
    shot
    fail "after OK the saved circuit lacks MODEL DSIGNAL or VALUE 3: $(grep -a 'ONV=' "$scratch/attr.cir" | tr '\n' ' ')"
    return 1
  fi
  xdotool key alt+e
  sleep 0.5
  xdotool key u
  sleep 0.5
  xdotool key alt+f
  sleep 0.5
  xdotool key s
  sleep 1.5
  if ! grep -q "MODEL,DA" "$scratch/attr.cir" || grep -q "VALUE,3" "$scratch/attr.cir"; then
    shot
    fail "one Undo did not take the change back: $(grep -a 'ONV=' "$scratch/attr.cir" | tr '\n' ' ')"
    return 1
  fi
}

# ---- 12. drawing and editing a schematic ------------------------------------------------------
# The screen point of a grid point of the drawing area (8 pixels a grid unit
# at the first zoom; the area's corner in ax ay).
grid_xy() { echo $((ax + 8 * $1)) $((ay + 8 * $2)); }

# Picks a part from the Component menu by the keys that walk its pop-ups and
# drops it at a grid point.
place_part() {
  local x=$1 y=$2
  shift 2
  activate "$main"
  # One key at a time: each pop-up is filled as it opens.
  xdotool key --delay 250 alt+c "$@" Return
  sleep 0.5
  xdotool mousemove $(grid_xy "$x" "$y") click 1
  sleep 0.5
}

# Answers the Attribute dialog that placing a part opens (its title starts
# with the part's kind): types the value into the first row, which has the
# focus, and presses OK.
answer_attributes() {
  expect_window "^$1" 20 "placing a $1 did not open its Attribute dialog" || return 1
  local dialog=$window
  activate "$dialog"
  sleep 0.3
  xdotool type --delay 50 "$2"
  sleep 0.2
  xdotool key Return
  local end=$((SECONDS + 20))
  while [[ -n $(find_window "^$1") ]] && ((SECONDS < end)); do sleep 0.3; done
  if [[ -n $(find_window "^$1") ]]; then
    shot
    fail "OK did not close the $1's Attribute dialog"
    return 1
  fi
}

# An orthogonal wire dragged through a middle point that decides its first leg.
draw_wire() {
  xdotool mousemove $(grid_xy "$1" "$2") mousedown 1
  sleep 0.2
  xdotool mousemove $(grid_xy "$3" "$4")
  sleep 0.2
  xdotool mousemove $(grid_xy "$5" "$6")
  sleep 0.2
  xdotool mouseup 1
  sleep 0.3
}

# A settled screenshot of the drawing area with the pointer off it; the shot
# is kept as $scratch/<name>.xwd.
area_shot() {
  xdotool mousemove 1279 1023
  sleep 0.3
  expect_settled 30 "$ax" "$ay" "$aw" "$ah" "the drawing did not settle ($1)" || return 1
  cp "$last_shot" "$scratch/$1.xwd"
}

# How many pixels of the drawing area differ between two kept shots.
area_diff() { "$pixels" diff "$scratch/$1.xwd" "$scratch/$2.xwd" "$ax" "$ay" "$aw" "$ah" 40; }

# Waits for a file the program writes (seconds).
wait_file() { wait_for "$2" test -s "$1"; }

# Answers the file dialog of the given title with a path.
answer_file_dialog() {
  expect_window "^$1\$" 20 "the $1 dialog did not open" || return 1
  local dialog=$window try
  activate "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
  # The name field completes what is typed from a list that pops up once the
  # folder is read; a Return that meets the list takes the completion and leaves
  # the dialog open, as it does for a person, who presses it again.
  for try in 1 2; do
    wait_for 3 window_gone "$dialog" && return 0
    [[ $(xdotool getactivewindow 2>/dev/null) == "$dialog" ]] || return 0
    xdotool key Return
  done
}
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# The drawing area of the maximised circuit window in the last shot: ax ay aw ah.
find_area() {
  local box
  box=$("$pixels" inner "$last_shot" "$wx" "$wy" "$ww" "$wh" EFEFEF 2)
  read -r ax ay aw ah <<<"$box"
  if [[ -z $box ]] || ((aw < 600 || ah < 400)); then
    fail "no drawing area found (found: \"$box\")"
    return 1
  fi
  ay=$((ay + 1)) aw=$((aw - 30)) ah=$((ah - 30))
}

# Starts the program on a new circuit, its window `main` settled and its
# drawing area found (ax ay aw ah); fails the case (1) otherwise.
start_drawing() {
  start_program "^Tarnwick" "no circuit window opened" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the window did not settle"; return 1; }
  find_area
}

# Back in Select mode, the drawn circuit in the drawing area (ax, ay, aw, ah)
# shows its parts in blue and its wires in green.
drawn_circuit_shows() {
  xdotool key alt+o m
  sleep 0.3
  xdotool key s
  area_shot drawn || return 1
  local colour name count
  for colour in 0000FF:parts 008000:wires; do
    name=${colour#*:} colour=${colour%%:*}
    count=$("$pixels" count "$last_shot" "$ax" "$ay" "$aw" "$ah" "$colour" 40)
    if ((count < 100)); then
      fail "the drawn circuit shows no $name: $count pixels of #$colour"
      return 1
    fi
  done
}

case_schematic_edit() {
  start_drawing || return 1

  # A battery, two resistors in a row and a ground, from the Component menu
  # (Analog Primitives > Waveform Sources, Passive Components, Connectors).
  # Placing a part opens its Attribute dialog: a 10 V battery and 1K resistors,
  # so that the divider's transient is not flat at zero.
  place_part 20 20 Right Down Down Right
  answer_attributes Battery 10 || return 1
  place_part 30 14 Right Right
  answer_attributes Resistor 1K || return 1
  place_part 44 14 Right Right
  answer_attributes Resistor 1K || return 1
  place_part 20 32 Right Down Down Down Down Down Right
  # Wire mode through Options > Mode; the ends snap to the pins.
  xdotool key alt+o m
  sleep 0.3
  xdotool key w
  sleep 0.3
  draw_wire 20 20 20 17 30 14
  draw_wire 36 14 40 14 44 14
  draw_wire 50 14 50 20 20 32
  draw_wire 20 26 20 29 20 32
  drawn_circuit_shows || return 1

  # In Component mode the part to place follows the mouse before the press:
  # a resistor's ghost (black, the white of the ghost on a white page) under
  # the pointer, gone from where the pointer was, and no part added.
  activate "$main"
  xdotool key --delay 250 alt+c Right Right Return
  sleep 0.5
  local ghost_at ghost_away ghost_left
  xdotool mousemove $(grid_xy 60 30)
  sleep 0.3
  xdotool mousemove $(grid_xy 60 31)
  wait_settled 20 "$ax" "$ay" "$aw" "$ah" || { fail "the ghost did not settle"; return 1; }
  ghost_at=$("$pixels" count "$last_shot" $(grid_xy 56 27) 72 72 000000 40)
  cp "$last_shot" "$scratch/ghost.xwd"
  xdotool mousemove $(grid_xy 60 45)
  wait_settled 20 "$ax" "$ay" "$aw" "$ah" || { fail "the ghost did not settle"; return 1; }
  ghost_left=$("$pixels" count "$last_shot" $(grid_xy 56 27) 72 72 000000 40)
  ghost_away=$("$pixels" count "$last_shot" $(grid_xy 56 41) 72 72 000000 40)
  if ((ghost_at < 20 || ghost_away < 20 || ghost_left * 4 > ghost_at)); then
    fail "no component ghost follows the mouse ($ghost_at black pixels under it, $ghost_away after a move, $ghost_left left behind)"
    return 1
  fi
  xdotool key alt+o m
  sleep 0.3
  xdotool key s
  area_shot after_ghost || return 1
  # Back in Select mode the ghost is gone; the saved file below shows that it
  # never became a part.
  ghost_left=$("$pixels" count "$last_shot" $(grid_xy 56 27) 72 72 000000 40)
  ghost_away=$("$pixels" count "$last_shot" $(grid_xy 56 41) 72 72 000000 40)
  ghost_left=$((ghost_left + ghost_away))
  if ((ghost_left > 4)); then
    fail "the ghost stayed on the page after Select mode ($ghost_left black pixels)"
    return 1
  fi

  # Saved under a name, the file holds the four parts and the wires.
  xdotool key alt+f s
  answer_file_dialog "Save As" divider.cir || return 1
  local file="$scratch/data/divider.cir"
  if ! wait_file "$file" 20; then
    fail "Save As wrote no divider.cir: $(alive && echo "nothing written" || death_note)"
    return 1
  fi
  local parts wires
  parts=$(grep -c '^\[Comp\]' "$file")
  wires=$(grep -c '^\[Wire\]' "$file")
  if ((parts != 4 || wires < 6)); then
    fail "divider.cir holds $parts parts and $wires wires (4 and at least 6 drawn)"
    return 1
  fi

  cp "$file" "$scratch/data/drawn.cir"

  # Edits, each one step: move R2 (its wires follow), rotate it, flip it, then
  # box R1 and delete the box.
  activate "$main"
  xdotool key ctrl+shift+r
  # R2 selected first, so that the page before the move shows what its undo
  # step holds.
  xdotool mousemove $(grid_xy 47 14) click 1
  area_shot s0 || return 1
  xdotool mousemove $(grid_xy 47 14) mousedown 1
  sleep 0.2
  xdotool mousemove $(grid_xy 47 17)
  sleep 0.2
  xdotool mousemove $(grid_xy 47 22)
  sleep 0.2
  xdotool mouseup 1
  area_shot s1 || return 1
  xdotool key alt+e b r
  area_shot s2 || return 1
  xdotool key alt+e b x
  area_shot s3 || return 1
  draw_wire 27 10 33 12 39 18
  area_shot s3box || return 1
  # Edit > Clear by its own letter (Redo has the R).
  xdotool key alt+e l
  area_shot s4 || return 1
  local i before after
  for i in 1 2 3 4; do
    if (($(area_diff "s$((i - 1))" "s$i") < 20)); then
      fail "edit $i changed nothing on the page"
      return 1
    fi
  done
  # Undo walks back through every step, Redo forward again.
  for i in 4 3 2 1; do
    xdotool key ctrl+z
    area_shot "u$i" || return 1
    # Before the deletion the box was drawn and R1 selected in it.
    before=s$((i - 1))
    ((i == 4)) && before=s3box
    if (($(area_diff "u$i" "$before") > 20)); then
      fail "undo of edit $i does not give back the page before it ($(area_diff "u$i" "$before") pixels differ)"
      return 1
    fi
  done
  for i in 1 2 3 4; do
    xdotool key ctrl+y
    area_shot "r$i" || return 1
    # Undo took the page back as it was when undone: after the flip, the box
    # had been drawn.
    after=s$i
    ((i == 3)) && after=s3box
    if (($(area_diff "r$i" "$after") > 20)); then
      fail "redo of edit $i does not give back the page after it ($(area_diff "r$i" "$after") pixels differ)"
      return 1
    fi
  done

  # Saved, closed and opened again, the circuit looks as it did.
  xdotool key alt+f s
  sleep 1
  cp "$file" "$scratch/saved.cir"
  xdotool key alt+f c
  sleep 1
  xdotool key alt+f o
  answer_file_dialog "Open" "$file" || return 1
  expect_window "divider.cir" 30 "divider.cir did not open again" || return 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  find_area || return 1
  area_shot reopened || return 1
  if (($(area_diff reopened r4) > 20)); then
    fail "the reopened circuit does not look as it was saved ($(area_diff reopened r4) pixels differ)"
    return 1
  fi
  if [[ $(grep -c '^\[Comp\]' "$file") != 3 ]]; then
    fail "the saved circuit holds $(grep -c '^\[Comp\]' "$file") parts, not the 3 left after the deletion"
    return 1
  fi

  # The circuit as drawn (copied before the edits) runs: a transient
  # analysis plots its curve and writes its numeric output.
  xdotool key alt+f o
  answer_file_dialog "Open" "$scratch/data/drawn.cir" || return 1
  expect_window "drawn.cir" 30 "drawn.cir did not open" || return 1
  activate "$main"
  xdotool key alt+a t
  press_run && wait_plot && check_curves blue || return 1
  cp "$last_shot" "$scratch/plot.xwd"
  # The battery's 10 V set in its Attribute dialog: the scale of the curve
  # v(1) is drawn around it, with a mark at 10 V or marks on both sides of it
  # on the linear scale (a flat curve at 0 V would give no such scale).
  local scale
  scale=$(screen_text "$wx" "$wy" 60 "$wh" 6 | plain)
  if [[ $scale != *10000* && ($scale != *12000* || $scale != *8000*) ]]; then
    fail "the plot's scale does not show the battery's 10 V (read: \"$scale\")"
    return 1
  fi
  local output="$scratch/data/drawn.TNO"
  if ! wait_file "$output" 20 || ! grep -q "Time Range" "$output"; then
    fail "the run wrote no numeric output drawn.TNO"
    return 1
  fi
  # A drawn circuit's transient starts from its operating point, which the
  # numeric output lists as a deck's does: the divider's 10 V and 5 V.
  if ! wait_for 20 grep -q "DC Operating Point Voltages" "$output" ||
    ! grep -Eq "^1 +10\.000 +2 +5\.000" "$output"; then
    fail "drawn.TNO holds no operating point: $(grep -c . "$output") lines"
    return 1
  fi
  activate "$main"
  xdotool key F3
  sleep 1
  if ! wait_for 20 eval '[[ -z $(find_window "Transient Analysis") ]]'; then
    shot
    fail "F3 did not end the analysis"
    return 1
  fi
  if [[ ${TW_DESKTOP_KEEP_SHOTS:-0} == 1 ]]; then
    mkdir -p "$shots"
    for f in drawn ghost s1 s2 s3 s4 u1 r4 reopened; do
      convert "xwd:$scratch/$f.xwd" -crop "${aw}x${ah}+${ax}+${ay}" +repage "$shots/$case_name-$f.png"
    done
    convert "xwd:$scratch/plot.xwd" "$shots/$case_name-plot.png"
  fi
}

# ---- 12b. a mixed circuit drawn from the library ----------------------------------------------
# A clock stimulus, two inverters and an RC load, each from the Component menu's
# Digital and Analog Primitives, wired and run: the transient plots the first
# inverter's output (digital) and the load's voltage (analog), which follows the
# clock through both gates.
# Closes a property sheet with Esc, or through its window's close when Esc
# leaves it open (the sheets on X do not all take Esc); 1 when it stays.
close_sheet() {
  # With "esc" as the third word Esc alone must close the sheet; otherwise a
  # sheet that keeps Esc for its edits is closed by its window's close box.
  local sheet=$1 title=$2 strict=${3:-}
  activate "$sheet"
  xdotool key Escape
  sleep 1
  if [[ -n $(find_window "$title") && $strict != esc ]]; then
    echo "Esc kept the sheet open; closing its window" >>"$scratch/program.log"
    activate "$sheet"
    xdotool key alt+F4
  fi
  if ! wait_for 20 eval '[[ -z $(find_window "$title") ]]'; then
    fail "the sheet did not close: $(alive && echo "still open" || death_note)"
    return 1
  fi
}

# ---- Space turns a part while it is being placed ----------------------------------------
# A resistor taken from the Component menu and held on the mouse lies across;
# Space turns it upright under the mouse, and it is dropped upright when the
# button is let go.
case_place_rotate() {
  local box left top right bottom
  start_drawing || return 1
  release_modifiers
  activate "$main"
  # Analog Primitives > Passive Components > Resistor.
  xdotool key --delay 250 alt+c Right Right Return
  sleep 0.5
  xdotool mousemove $(grid_xy 20 20) mousedown 1
  sleep 0.5
  xdotool mousemove $(grid_xy 22 21)
  sleep 0.5
  # The held part shows in the selection's colour.
  shot
  keep_shot held
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$ax" "$ay" "$aw" "$ah" 51F998 30)
  if [[ -z ${bottom:-} ]] || ((right - left <= bottom - top)); then
    xdotool mouseup 1
    fail "the resistor held on the mouse does not lie across (its box: ${left:-none} ${top:-} ${right:-} ${bottom:-})"
    return 1
  fi
  xdotool key space
  sleep 0.5
  xdotool mousemove $(grid_xy 24 22)
  sleep 0.5
  shot
  keep_shot turned
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$ax" "$ay" "$aw" "$ah" 51F998 30)
  if [[ -z ${bottom:-} ]] || ((bottom - top <= right - left)); then
    xdotool mouseup 1
    fail "Space did not turn the held resistor upright (its box: ${left:-none} ${top:-} ${right:-} ${bottom:-})"
    return 1
  fi
  xdotool mouseup 1
  answer_attributes Resistor 1K || return 1
  sleep 0.5
  shot
  keep_shot placed
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$ax" "$ay" "$aw" "$ah" 51F998 30)
  if [[ -z ${bottom:-} ]] || ((bottom - top <= right - left)); then
    fail "the resistor was not dropped upright (its box: ${left:-none} ${top:-} ${right:-} ${bottom:-})"
    return 1
  fi
}

case_library_circuit() {
  start_drawing || return 1
  release_modifiers

  # Digital Primitives > Stimulus Generators > STIM1: its Attribute dialog opens
  # on COMMAND, which names the stimulus that the text page defines below.
  place_part 10 20 Down Right Down Down Down Down Right
  answer_attributes STIM1 CLK || return 1
  # Digital Primitives > Standard Gates > INV, twice: a new timing model name
  # makes its model on the Models page.
  place_part 20 20 Down Right Right Down
  answer_attributes INV GATE1 || return 1
  place_part 30 20 Down Right Right Down
  answer_attributes INV GATE1 || return 1
  place_part 40 20 Right Right
  answer_attributes Resistor 1K || return 1
  place_part 50 20 Right Right Down
  answer_attributes Capacitor 100N || return 1
  place_part 54 24 Right Down Down Down Down Down Right
  xdotool key alt+o m
  sleep 0.3
  xdotool key w
  sleep 0.3
  draw_wire 16 20 18 20 20 20
  draw_wire 25 20 27 20 30 20
  draw_wire 35 20 37 20 40 20
  draw_wire 46 20 48 20 50 20
  draw_wire 54 20 54 22 54 24
  drawn_circuit_shows || return 1
  keep_shot drawn

  # The clock on the Text page (Ctrl+PageDown from the drawing): 0.5 ms low,
  # 0.5 ms high, over and over.
  activate "$main"
  xdotool key ctrl+Next
  sleep 1
  xdotool type --delay 20 ".define CLK 0 0 REPEAT FOREVER +500U 1 +500U 0 ENDREPEAT"
  xdotool key Return
  sleep 0.5
  shot
  keep_shot text-page
  if [[ $(screen_text "$wx" "$wy" 700 120 6 | plain) != *defineclk*repea* ]]; then
    fail "the text page does not show the clock's .define (read: \"$(ocr "$wx" "$wy" 700 120 6 | head -c 120)\")"
    return 1
  fi
  xdotool key ctrl+Prior
  sleep 1

  # Transient limits: 2 ms, and two curves: the voltage of the load's
  # capacitor and the inverted clock.
  activate "$main"
  xdotool key alt+a t
  wait_limits "^Transient Analysis Limits" || return 1
  local lx ly lw lh
  geometry "$dialog"
  lx=$wx ly=$wy lw=$ww lh=$wh
  activate "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 50 "2m"
  xdotool key Tab ctrl+a
  xdotool type --delay 50 "10u"
  # The curve rows a new circuit starts with: the first becomes V(C1), the
  # second D(2), the first inverter's output (the clock is node 1, drawn
  # first); each cell's text is replaced.
  local row cell
  for row in "0 V(C1)" "23 D(2)"; do
    cell=${row#* } row=${row%% *}
    xdotool mousemove $((lx + 143)) $((ly + 247 + row)) click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 50 "T"
    xdotool key Tab ctrl+a
    xdotool type --delay 50 "$cell"
    xdotool key Tab
    sleep 0.3
  done
  # (A new circuit's rows start with linear scales: the X and Y marks at the
  # start of each row stay off.)
  shot
  keep_shot limits
  # (The second row's parentheses are in colour, which the OCR misreads; its
  # curve below shows it.)
  local read
  read=$(screen_text "$lx" $((ly + 220)) "$lw" 70 6 | plain)
  if [[ $read != *vc1* ]]; then
    fail "the limits dialog's first curve row does not read V(C1) (read: \"$read\")"
    return 1
  fi
  press_run && wait_plot || return 1
  keep_shot plot
  # The load's voltage (blue) and the inverted clock (red) run across the plot.
  check_curves blue red || return 1
  if [[ -n $(find_window "^TW8 Error") ]]; then
    fail "the run showed an error: $(ocr "$wx" "$wy" "$ww" "$wh" 6 | head -c 200)"
    return 1
  fi
  # While the analysis is open the drawing shows what the user drew alone:
  # the interface subcircuits the run read from the library for the gates'
  # outputs stood in its corner as a box saying "Shape '' not Found".
  key_to "$main" ctrl+F6
  sleep 1
  geometry "$main"
  local tab_x=$((wx + 68)) tab_y=$((wy + wh - 30))
  xdotool mousemove "$tab_x" "$tab_y" click 1
  sleep 1
  area_shot during-run || return 1
  keep_shot during-run
  local corner
  corner=$("$pixels" count "$last_shot" "$ax" "$ay" 200 60 0000FF 60)
  if ((corner > 10)); then
    fail "the drawing shows something in its corner while the analysis is open ($corner blue pixels): $(ocr "$ax" "$ay" 200 60 7)"
    return 1
  fi
  # After the run a PULLDN from the Component menu opens its Attribute dialog
  # with no message: the clock's .define, read by the run, is no duplicate.
  key_to "$main" shift+F3
  sleep 1
  xdotool mousemove "$tab_x" "$tab_y" click 1
  sleep 1
  place_part 40 30 Down Right Down Down Down Down Down Down Right Down
  if ! wait_window "^PULLDN" 20; then
    shot
    fail "placing a PULLDN after the run opened no Attribute dialog: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
    return 1
  fi
  local pulldown=$window
  sleep 1
  if [[ -n $(find_window "^TW8 Error") || -n $(find_window "^Tarnwick\$") ]]; then
    shot
    fail "placing a PULLDN after the run showed a message: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
    return 1
  fi
  key_to "$pulldown" Return
  if ! wait_for 20 eval '[[ -z $(find_window "^PULLDN") ]]'; then
    shot
    fail "OK did not close the PULLDN's Attribute dialog: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
    return 1
  fi
}

# ---- digital parts as placed ---------------------------------------------------------------
# Closes the Attribute dialog that placing a part opens (its title starts with
# the part's kind) with OK as it stands: nothing typed.
ok_attributes() {
  expect_window "^$1" 20 "placing a $1 did not open its Attribute dialog" || return 1
  local dialog=$window
  activate "$dialog"
  sleep 0.3
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^$1") ]]'; then
    shot
    keep_shot "$1-refused"
    fail "OK did not close the $1's Attribute dialog as it stood: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
    return 1
  fi
}

# An AND gate and a D flip-flop from Component > Digital Primitives, dropped
# on a new circuit, their Attribute dialogs closed with OK as they stand (each
# takes the shipped typical timing model): the transient runs without a
# message and its plot appears. The flip-flop's pins are labelled D, CLK, Q,
# Q-bar, PRE and CLR, readable on the drawing.
case_digital_placed_run() {
  start_drawing || return 1
  release_modifiers
  # Standard Gates > AND (third); Flip-Flops and Latches > DFF (second).
  place_part 20 20 Down Right Right Down Down
  ok_attributes AND || return 1
  place_part 45 20 Down Right Down Down Down Right Down
  ok_attributes DFF || return 1
  xdotool key alt+o m
  sleep 0.3
  xdotool key s
  # Nothing selected, the drawing twice as large.
  xdotool mousemove $(grid_xy 80 60) click 1
  sleep 0.3
  xdotool key ctrl+KP_Add
  sleep 0.5
  area_shot placed || return 1
  keep_shot placed
  # The flip-flop: its blue box right of the gate, with the part name above
  # it. Its pin names, read from the drawing (the reader takes the K of CLK
  # for an E, and the drawn Q and Q-bar for other signs), then the whole
  # against the stored image, which holds every label clear of the others,
  # the box and the pins.
  local left top right bottom read word
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" $((ax + aw / 3)) "$ay" $((aw / 2)) "$ah" 0000FF 30)
  if [[ -z ${bottom:-} ]] || ((right - left < 60 || bottom - top < 60)); then
    fail "no DFF box found on the drawing (its box: ${left:-none} ${top:-} ${right:-} ${bottom:-})"
    return 1
  fi
  read=$(ocr "$left" $((top - 20)) $((right - left + 10)) $((bottom - top + 30)) 11 400 | tr '[:upper:]' '[:lower:]')
  for word in d pre 'cl[ke]' clr u2; do
    if ! grep -qw -- "$word" <<<"$read"; then
      fail "the DFF's label \"$word\" is not read on the drawing (read: \"$(tr '\n' ' ' <<<"$read")\")"
      return 1
    fi
  done
  match_reference digital_dff "$left" $((top - 20)) $((right - left + 10)) $((bottom - top + 30)) || return 1
  activate "$main"
  xdotool key alt+a t
  press_run && wait_plot || return 1
  keep_shot plot
  # The flip-flop's unconnected inputs leave its output unknown: the digital
  # curve runs across the plot as a hatched band in the first curve colour.
  check_curves blue || return 1
  if [[ -n $(find_window "^TW8 Error") || -n $(find_window "^Tarnwick\$") ]]; then
    fail "the run showed a message: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
    return 1
  fi
  if [[ -z $(find_window "Transient Analysis") ]]; then
    fail "no transient plot appeared"
    return 1
  fi
}

# ---- 13. Dynamic DC ---------------------------------------------------------------------------
# Analysis > Dynamic DC (Alt+4) on the common-emitter stage solves its
# operating point and shows the node voltages at once (the collector at
# 6.803 V); changing RC from 4.7K to 2.35K in its Attribute dialog solves it
# again, and the collector's label shows 9.40 V (9.396). Dynamic AC follows
# (below).
dyn_read() {
  local off all=""
  for off in 20 40 60; do
    all+=" $(screen_text "$wx" $((wy + off)) 700 450 11 | tr '[:upper:]' '[:lower:]' | tr -d ' ')"
  done
  echo "$all"
}

case_dynamic_dc() {
  open_circuit transistor-amp.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  release_modifiers
  local labels read
  labels=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF00FF 40)
  if ((labels > 20)); then
    fail "node voltages show before Dynamic DC ($labels pixels of #FF00FF)"
    return 1
  fi
  xdotool key alt+4
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle in Dynamic DC"; return 1; }
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-on.png"
  labels=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF00FF 40)
  read=$(dyn_read)
  if ((labels < 150)) || [[ $read != *6.803* ]]; then
    fail "Dynamic DC shows no node voltages: $labels pixels of #FF00FF, read \"$(cut -c1-300 <<<"$read")\""
    return 1
  fi
  # RC's body, double-clicked in Select mode, opens its Attribute dialog: it
  # lies left of its name, or 60 pixels above the collector's label.
  xdotool key ctrl+e
  sleep 0.3
  local bx by
  if ocr_word "rc" "$wx" "$wy" 700 450; then
    bx=$((wordx - 15)) by=$((wordy + 2))
  elif ocr_word "6.803" "$wx" "$wy" 700 450; then
    bx=$wordx by=$((wordy - 62))
  else
    fail "neither RC's name nor the collector's 6.803 is read on the schematic"
    return 1
  fi
  xdotool mousemove "$bx" "$by" click --repeat 2 --delay 80 1
  expect_window "^Resistor" 45 "a double click on RC's value opened no Attribute dialog" || return 1
  activate "$window"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 50 "2.35K"
  sleep 0.2
  xdotool key Return
  local end=$((SECONDS + 20))
  while [[ -n $(find_window "^Resistor") ]] && ((SECONDS < end)); do sleep 0.3; done
  activate "$main"
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle after the edit"; return 1; }
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && convert "xwd:$last_shot" "$shots/$case_name-edited.png"
  read=$(dyn_read)
  if ! [[ $read =~ 9\.(39|40) ]] || [[ $read == *6.803* ]]; then
    fail "after RC became 2.35K the collector does not show 9.4 V (read: \"$(cut -c1-300 <<<"$read")\")"
    return 1
  fi
  # Dynamic AC (Alt+5): the collector shows the gain magnitude at 1 MHz for the
  # source's 1 V, RC||RL / (re + RE1) = 1.9K / 244 = 7.7; RC back at 4.7K
  # gives 3.2K / 244 = 13.
  xdotool key alt+5
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle in Dynamic AC"; return 1; }
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && convert "xwd:$last_shot" "$shots/$case_name-ac.png"
  read=$(dyn_read)
  if ! [[ $read =~ 7\.(6|7|8) ]] || [[ $read =~ 9\.(39|40) ]]; then
    fail "Dynamic AC does not show the collector's 7.7 (read: \"$(cut -c1-300 <<<"$read")\")"
    return 1
  fi
  xdotool mousemove "$bx" "$by" click --repeat 2 --delay 80 1
  expect_window "^Resistor" 45 "in Dynamic AC a double click on RC opened no Attribute dialog" || return 1
  activate "$window"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 50 "4.7K"
  sleep 0.2
  xdotool key Return
  end=$((SECONDS + 20))
  while [[ -n $(find_window "^Resistor") ]] && ((SECONDS < end)); do sleep 0.3; done
  activate "$main"
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle after the AC edit"; return 1; }
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && convert "xwd:$last_shot" "$shots/$case_name-ac-edited.png"
  read=$(dyn_read)
  # The reader loses the collector's 12.975 among the wires at times: the
  # emitter's 901.62m (902.963m before) tells the solution changed as well.
  if [[ $read == *7.73* ]] || ! [[ $read =~ 1[23]\.[0-9] || $read == *901.6* ]]; then
    fail "after RC became 4.7K Dynamic AC does not show the collector's 13 (read: \"$(cut -c1-300 <<<"$read")\")"
    return 1
  fi
  xdotool key alt+5
  sleep 1
  if ! alive; then
    fail "leaving Dynamic AC ended the program: $(death_note)"
    return 1
  fi
}

# ---- 14. Watch window and breakpoints --------------------------------------------------------
# The stage's circuit with a breakpoint TIME>=2m and a watched TIME*1000 in its
# file: Transient > Watch opens the Watch window beside the open transient; Run pauses at
# the first point past 2 ms ("Hit Ctrl+SPACE to continue.") with the plot
# showing its curves up to there and the Watch window showing that point's
# 2.0x; Esc stops the run and the window keeps the last point's value.
# The Watch window is a child of the main window, tiled into the lower left
# quarter of its area when it first opens: once its title ("Watch") is read
# in the lower left of the main window (below the circuit's pages),
# wx wy ww wh hold that region.
wait_watch() {
  local end=$((SECONDS + $1)) read
  while ((SECONDS < end)); do
    geometry "$main"
    wy=$((wy + wh * 72 / 100)) ww=$((ww / 2)) wh=$((wh * 28 / 100))
    shot
    read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
    [[ $read == *watch* ]] && return 0
    alive || return 1
    sleep 0.5
  done
  return 1
}

# Keeps the last shot as <case>-NAME.png in the artefact folder when
# TW_DESKTOP_KEEP_SHOTS is set. Always 0: a picture kept or not is no result,
# and a helper that ends with one must not seem to have failed.
keep_shot() {
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-$1.png"
  return 0
}

case_watch_breakpoint() {
  { cat "$top/data/examples/transistor-amp.cir"
    printf '\r\n[Breakpoint]\r\nAnalysis=Transient\r\nBP[0]=TIME>=2m\r\nCheck[0]=True\r\n'
    printf '\r\n[Watch]\r\nAnalysis=Transient\r\nExpr[0]=TIME*1000\r\nExprPercentWidth=60\r\n'
  } >"$scratch/bp.cir"
  launch bp.cir /T
  expect_window "Analysis Limits" 90 "the analysis did not open" || return 1
  main=$(find_window "^Tarnwick")
  activate "$main"
  release_modifiers
  # Through the Transient menu: the window layer's own Ctrl+W closes a child window.
  xdotool key --delay 300 alt+t w w Return
  if ! wait_watch 20; then
    fail "Transient > Watch opened no Watch window: $(alive && echo "no window" || death_note)"
    return 1
  fi
  keep_shot opened
  local read
  press_run || return 1
  sleep 2
  local end=$((SECONDS + 60))
  while ((SECONDS < end)); do
    geometry "$main"
    shot
    read=$(screen_text "$wx" $((wy + wh - 30)) "$ww" 30 7 | plain)
    [[ $read == *hitctrlspace* ]] && break
    sleep 1
  done
  if [[ $read != *hitctrlspace* ]]; then
    fail "the breakpoint TIME>=2m did not pause the run (status read: \"$read\")"
    return 1
  fi
  # The plot (the right half, below the limits dialog and above its scales)
  # shows both curves up to the pause: 2 ms of its 5 ms axis, some 35% of its
  # width.
  local px=$((wx + ww / 2)) py=$((wy + wh * 35 / 100)) pw=$((ww / 2)) ph=$((wh / 2))
  wait_settled 10 "$px" "$py" "$pw" "$ph"
  keep_shot paused
  check_curves_in "$px" "$py" "$pw" "$ph" 25 "at the pause" blue red || return 1
  wait_watch 5
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | tr '[:upper:]' '[:lower:]' | tr -d ' ')
  if [[ $read != *time*1000* ]] || ! [[ $read =~ 2\.0[0-9] ]]; then
    fail "at the pause the Watch window does not show TIME*1000 at 2.0 (read: \"$(tr '\n' ' ' <<<"$read" | cut -c1-200)\")"
    return 1
  fi
  activate "$main"
  xdotool key Escape
  sleep 2
  if ! alive; then
    fail "Esc at the pause ended the program: $(death_note)"
    return 1
  fi
}

# Ctrl+W of the analysis opens the Watch window: the window layer's own close
# key of a child window does not take it first.
case_watch_ctrl_w() {
  launch transistor-amp.cir /T
  expect_window "Analysis Limits" 90 "the analysis did not open" || return 1
  main=$(find_window "^Tarnwick")
  activate "$main"
  release_modifiers
  xdotool key ctrl+w
  if ! wait_watch 20; then
    fail "Ctrl+W opened no Watch window: $(alive && echo "no window" || death_note)"
    return 1
  fi
  keep_shot opened
  # Beside it the circuit (its page tabs just above the Watch window) and the
  # analysis (the white right half, below the limits dialog) stay open.
  geometry "$main"
  local read white
  read=$(screen_text "$wx" $((wy + wh * 62 / 100)) $((ww / 2)) $((wh * 14 / 100)) 11 | plain)
  white=$("$pixels" count "$last_shot" $((wx + ww / 2 + 10)) $((wy + wh * 40 / 100)) $((ww / 2 - 20)) $((wh * 50 / 100)) FFFFFF 40)
  if [[ $read != *main*text* ]] || ((white < ww * wh / 8)); then
    fail "Ctrl+W closed a window (page tabs read: \"$(cut -c1-100 <<<"$read")\", $white white pixels on the right)"
    return 1
  fi
}

# ---- probe mode: a click on a node adds its curve ---------------------------------------------
# Probe mode (Ctrl+Alt+1) from the open circuit's window, settled, with the
# limits dialog (`dialog`) put out of the way: the window's client area in
# wx wy ww wh, its look in last_shot. Fails the case (1) when it does not settle.
enter_probe() {
  activate "$main"
  release_modifiers
  xdotool key ctrl+alt+1
  sleep 2
  main=$(find_window "^Tarnwick")
  geometry "$main"
  wait_settled 90 "$wx" "$wy" "$ww" "$wh" || { fail "probe mode did not settle"; return 1; }
  dialog=$(find_window "Analysis Limits")
  [[ -n $dialog ]] && xdotool windowmove --sync "$dialog" 3000 3000 >/dev/null 2>&1
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot start
}

# Probe mode on rc-filter.cir and a click on the OUT wire: its curve shows in
# blue (the plot region in px py pw ph).
probe_out_curve() {
  open_circuit rc-filter.cir || return 1
  enter_probe || return 1
  px=$((wx + ww / 2)) py=$wy pw=$((ww / 2)) ph=$((wh / 2))
  local before after
  before=$("$pixels" columns "$last_shot" "$px" "$py" "$pw" "$ph" 0000FF 40)
  # The wire IN - R1 - OUT is the row of the schematic with the most wire
  # green; three quarters along it lies the stretch from R1 to OUT.
  local found wirey left right
  found=$(convert "xwd:$last_shot" -crop "$((ww / 2))x$((wh / 2))+$wx+$wy" +repage txt:- 2>/dev/null |
    awk -F'[,: ]+' '/#008000/ {n[$2]++; if (!($2 in lo) || $1 < lo[$2]) lo[$2] = $1; if ($1 > hi[$2]) hi[$2] = $1}
      END {for (r in n) if (n[r] > best) {best = n[r]; row = r}; if (best > 50) print row, lo[row], hi[row]}')
  if [[ -z $found ]]; then
    fail "no wire found on the schematic"
    return 1
  fi
  read -r wirey left right <<<"$found"
  wirey=$((wy + wirey))
  xdotool mousemove $((wx + left + 3 * (right - left) / 4)) "$wirey" click 1
  sleep 2
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the plot did not settle after the click"; return 1; }
  keep_shot clicked
  after=$("$pixels" columns "$last_shot" "$px" "$py" "$pw" "$ph" 0000FF 40)
  if ((after * 100 < pw * 40)); then
    fail "a click on the OUT wire plotted no curve: #0000FF in $after of $pw columns (before: $before); commonest colours:" \
      $("$pixels" top "$last_shot" "$px" "$py" "$pw" "$ph" 6 | awk '{printf "#%s ", $1}')
    return 1
  fi
}

case_probe_click() {
  probe_out_curve || return 1
  # Probe > Exit Probe closes the analysis and keeps the program.
  xdotool key --delay 300 alt+p x
  local end=$((SECONDS + 30))
  while [[ -n $(find_window "Transient Analysis") ]] && ((SECONDS < end)); do sleep 0.5; done
  if ! alive || [[ -n $(find_window "Transient Analysis") ]]; then
    shot
    fail "Exit Probe did not end the analysis: $(alive && echo "its window stays" || death_note)"
    return 1
  fi
}

# ---- probe mode: the plot's Properties sheet ---------------------------------------------------
# Over a probe's curve F10 opens the Plot page with the curve's X and Y
# expressions (and no plot type); a Y expression typed there and OK plot the
# probe again with it: the output squared, never below zero, changes the curve.
case_probe_plot_page() {
  probe_out_curve || return 1
  cp "$last_shot" "$scratch/probe-before.xwd"
  activate "$main"
  release_modifiers
  dialog_by_key "^Properties\$" 30 "F10 over the probe's plot opened no Properties sheet" 20 xdotool key F10 || return 1
  local sheet=$window read
  keep_shot sheet
  on_top "$sheet" "the Properties sheet" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  # (The OCR may take the X of "X Expression" for another letter.)
  if [[ $read != *expression*yexpression* || $read == *plottype* || $read != *v2* ]]; then
    fail "the probe's Plot page does not show the curve's X and Y expressions without a plot type (read: ${read:0:200})"
    return 1
  fi
  # From the curve list: title, Auto, Show, plot group, X and then Y expression.
  activate "$sheet"
  xdotool key --delay 100 Tab Tab Tab Tab Tab Tab ctrl+a ctrl+c End asterisk ctrl+v
  sleep 0.3
  shot
  keep_shot typed
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Properties\$") ]]'; then
    shot
    fail "OK did not close the sheet: $(alive && echo "still open" || death_note)"
    return 1
  fi
  geometry "$main"
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the plot did not settle after OK"; return 1; }
  keep_shot replotted
  local changed
  changed=$("$pixels" diff "$scratch/probe-before.xwd" "$last_shot" "$px" "$py" "$pw" "$ph" 0)
  if ((changed < 2000)); then
    fail "OK did not plot the probe again with the typed expression (only $changed pixels of the plot changed)"
    return 1
  fi
}

# ---- File > Print Preview of a schematic -----------------------------------------------------
# The preview opens over the circuit's window as the topmost window, with its
# buttons and scale controls readable, and its page box shows the page's parts
# (blue) and wires (green) on white paper. Cancel closes it.
case_print_preview() {
  open_text amp.cir || return 1
  activate "$main"
  xdotool key alt+f
  sleep 0.5
  dialog_by_key "^Print Preview\$" 30 "File > Print Preview opened no preview" 30 xdotool key v || return 1
  local dialog=$window topmost read colour name count
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name.png"
  on_top "$dialog" "the Print Preview" || return 1
  read=$(screen_text "$wx" "$wy" 260 "$wh" 11 | plain)
  if [[ $read != *print* || $read != *setup* || $read != *schematicscale* ]]; then
    fail "the preview's buttons and scale do not read (read: \"$read\")"
    return 1
  fi
  for colour in 0000FF:parts 008000:wires; do
    name=${colour#*:} colour=${colour%%:*}
    count=$("$pixels" count "$last_shot" $((wx + 200)) "$wy" $((ww - 200)) "$wh" "$colour" 40)
    if ((count < 20)); then
      fail "the page box shows no $name: $count pixels of #$colour"
      return 1
    fi
  done
  # Next page: the circuit's text page, as it prints, sheet by sheet.
  key_to "$dialog" alt+n
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && convert "xwd:$last_shot" "$shots/$case_name-text.png"
  read=$(screen_text "$wx" "$wy" 260 "$wh" 11 | plain)
  if ! [[ $read =~ [1l]of[1l] ]]; then
    fail "the text page's sheet count does not read \"1 of 1\" (read: \"$read\")"
    return 1
  fi
  read=$(screen_text $((wx + 180)) "$wy" $((ww - 180)) $((wh / 5)) 6 | plain)
  if [[ $read != *model* || $read != *sin* ]]; then
    fail "the page box does not show the text page's lines (read: \"$read\")"
    return 1
  fi
  key_to "$dialog" Escape
  sleep 1
  if xdotool search --name "^Print Preview\$" >/dev/null 2>&1; then
    fail "Cancel did not close the preview"
    return 1
  fi
}

# ---- the model library window -------------------------------------------------------------------
# GENERIC.LBR opens (as File > Open hands a file over) in a window with the type box, the six
# buttons, Name, Memo, the name list and the parameter grid, four columns wide on the full
# window (its first line LEVEL IS N ISR); narrowed, the grid takes fewer columns (ISR moves
# below LEVEL); Page Down in a field scrolls a page; a changed value marks the title and Save
# writes the file; Delete... asks "Delete Part <name>"; Ctrl+F opens "Find Model Name".
# (Above the status bar, which names the parameter whose field has the focus.)
library_label_y() { ocr_word "$1" "$wx" "$wy" "$ww" "$((wh - 40))" && echo "$wordy"; }
case_library_editor() {
  local lbr="$scratch/library/GENERIC.LBR" before read y_level y_isr
  before=$(md5sum <"$lbr")
  open_text library/GENERIC.LBR || return 1
  keep_shot window
  read=$(screen_text "$wx" "$wy" "$ww" "$((wh / 3))" 11 | plain)
  for word in add delete pack copy merge goto name memo namelist diode; do
    if [[ $read != *"$word"* ]]; then
      fail "the library window does not read \"$word\" (read: \"$read\")"
      return 1
    fi
  done
  y_level=$(library_label_y level) && y_isr=$(library_label_y isr) || {
    fail "the grid's labels LEVEL and ISR are not read"
    return 1
  }
  if ((y_isr < y_level - 6 || y_isr > y_level + 6)); then
    fail "the full window's grid does not show LEVEL and ISR on one line (y $y_level and $y_isr)"
    return 1
  fi
  # Narrowed (and made lower, so that the grid has more lines than it shows), the
  # grid reflows. A maximised window keeps its size: a double
  # click on its title bar gives it back its own first.
  if xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_HORZ; then
    xdotool mousemove $((wx + ww / 2)) $((wy - 10)) click --repeat 2 --delay 80 1
    sleep 1
  fi
  xdotool windowsize --sync "$main" 560 520 >/dev/null 2>&1
  sleep 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot narrow
  y_level=$(library_label_y level) && y_isr=$(library_label_y isr) || {
    fail "the narrowed grid's labels LEVEL and ISR are not read"
    return 1
  }
  if ((y_isr <= y_level + 6)); then
    fail "the narrowed window's grid still shows ISR on LEVEL's line (y $y_level and $y_isr)"
    return 1
  fi
  # Page Down in the LEVEL field scrolls the grid a page: LEVEL leaves the view.
  ocr_word level "$wx" "$wy" "$ww" "$((wh - 40))" || return 1
  xdotool mousemove $((wordx + 70)) "$wordy" click 1
  sleep 0.3
  xdotool key Next
  sleep 0.8
  wait_settled 20 "$wx" "$wy" "$ww" "$wh"
  keep_shot paged
  if ocr_word level "$wx" "$wy" "$ww" "$((wh - 40))"; then
    fail "Page Down in a parameter field did not scroll the grid (LEVEL still shown)"
    return 1
  fi
  xdotool key Prior
  sleep 0.8
  wait_settled 20 "$wx" "$wy" "$ww" "$wh"
  # A changed value marks the title; Save writes the file.
  ocr_word is "$wx" "$wy" "$ww" "$((wh - 40))" || { fail "the IS label is not read after Page Up"; return 1; }
  xdotool mousemove $((wordx + 70)) "$wordy" click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 "2.5e-14"
  xdotool key Tab
  sleep 0.8
  if [[ $(xdotool getwindowname "$main") != *"*"* ]]; then
    fail "a changed value did not mark the title (title: \"$(xdotool getwindowname "$main")\")"
    return 1
  fi
  xdotool key ctrl+s
  if ! wait_for 10 eval '[[ $(md5sum <"$lbr") != "$before" ]]'; then
    fail "Save did not write GENERIC.LBR"
    return 1
  fi
  # Delete... asks first; Cancel keeps the model.
  shot
  ocr_word delete "$wx" "$wy" "$ww" "$((wh / 4))" || { fail "the Delete... button is not read"; return 1; }
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 1.5
  shot
  keep_shot delete
  read=$(screen_text 0 0 "$(xdotool getdisplaygeometry | cut -d' ' -f1)" "$(xdotool getdisplaygeometry | cut -d' ' -f2)" 11 | plain)
  if [[ $read != *deletepart* ]]; then
    fail "Delete... did not ask \"Delete Part <name>\" (read: \"$read\")"
    return 1
  fi
  xdotool key Escape
  sleep 0.8
  # Ctrl+F opens Find Model Name.
  activate "$main"
  ocr_word is "$wx" "$wy" "$ww" "$((wh - 40))" && xdotool mousemove $((wordx + 70)) "$wordy" click 1
  sleep 0.3
  xdotool key ctrl+f
  expect_window '^Find Model Name$' 20 "Ctrl+F in the library window opened no Find Model Name dialog" || return 1
  sleep 0.8
  shot
  keep_shot find
  xdotool key Escape
  sleep 0.5
  # Narrower still, the buttons that no longer fit the top line wrap beside the
  # Name field: every one is still read inside the window.
  xdotool windowsize --sync "$main" 500 520 >/dev/null 2>&1
  sleep 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot buttons
  read=$(screen_text "$wx" "$wy" "$ww" "$((wh / 3))" 11 | plain)
  for word in add delete pack copy merge goto; do
    if [[ $read != *"$word"* ]]; then
      fail "the narrow library window does not read the button \"$word\" (read: \"$read\")"
      return 1
    fi
  done
}

# ---- File > Print: the system's print dialog over the main window -----------------------
# The preview checks the page it opened on; File > Print then shows the print
# dialog on top of the main window, and with no printer installed its PDF
# choice writes the schematic beside the circuit.
case_print_dialog() {
  open_text amp.cir || return 1
  local dialog topmost read pdf="$scratch/amp.pdf"
  rm -f "$pdf"
  activate "$main"
  xdotool key alt+f
  sleep 0.5
  xdotool key v
  expect_window "^Print Preview\$" 30 "File > Print Preview opened no preview" || return 1
  key_to "$window" Escape
  # Under load the preview takes a while to close; alt+f sent while it is
  # still up would open its menu, not the main window's.
  if ! wait_for 30 eval '[[ -z $(find_window "^Print Preview\$") ]]'; then
    shot
    fail "Escape did not close the print preview: $(alive && echo "it is still open" || death_note)"
    return 1
  fi
  activate "$main"
  xdotool key alt+f
  sleep 0.5
  dialog_by_key "^Print\$" 60 "File > Print showed no print dialog" 30 xdotool key t || return 1
  dialog=$window
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name.png"
  on_top "$dialog" "the print dialog" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *printer* || $read != *pdf* ]]; then
    fail "the print dialog does not offer a printer or a PDF file (read: \"$read\")"
    return 1
  fi
  activate "$dialog"
  xdotool key Return
  if ! wait_for 60 test -s "$pdf"; then
    shot
    fail "printing from the dialog wrote no $pdf: $(alive && echo "no file" || death_note)"
    return 1
  fi
  sleep 1
  if ! grep -aq '%%EOF' "$pdf"; then
    fail "the printed PDF is not complete"
    return 1
  fi
}

# ---- the File menu's keys in a circuit window and in a text window ---------------------------
# Ctrl+P prints (through the print dialog or the preview when there is one, else
# straight into a PDF beside the document), Ctrl+O asks for a file and Ctrl+S
# saves, as the File menu says.
print_answered() { [[ -n $(find_window '^Print( Preview)?$') || -s $1 ]]; }

menu_key_print() {
  local pdf=$2 dialog
  rm -f "$pdf"
  activate "$main"
  release_modifiers
  xdotool key ctrl+p
  if ! wait_for 60 print_answered "$pdf"; then
    shot
    fail "ctrl+p in $1 neither asked nor printed $pdf: $(alive && echo "nothing" || death_note)"
    return 1
  fi
  dialog=$(find_window '^Print( Preview)?$')
  [[ -n $dialog ]] || return 0
  sleep 1
  shot
  keep_shot "$1-print"
  activate "$dialog"
  xdotool key Escape
  if ! wait_for 10 eval '[[ -z $(find_window "^Print( Preview)?\$") ]]'; then
    fail "Escape did not close the print window opened by ctrl+p in $1"
    return 1
  fi
}

menu_key_open() {
  activate "$main"
  release_modifiers
  xdotool key ctrl+o
  expect_window '^Open$' 30 "ctrl+o in $1 opened no Open dialog" || return 1
  activate "$window"
  xdotool key Escape
  if ! wait_for 10 eval '[[ -z $(find_window "^Open\$") ]]'; then
    fail "Escape did not close the Open dialog opened by ctrl+o in $1"
    return 1
  fi
}

case_menu_keys() {
  open_text amp.cir || return 1
  menu_key_print circuit "$scratch/amp.pdf" || return 1
  menu_key_open circuit || return 1
  local before
  before=$(stat -c %Y "$scratch/amp.cir")
  sleep 1.1
  activate "$main"
  xdotool key ctrl+s
  if ! wait_for 20 eval '[[ $(stat -c %Y "$scratch/amp.cir") != "$before" ]]'; then
    fail "ctrl+s in the circuit window did not save amp.cir: $(alive && echo "file unchanged" || death_note)"
    return 1
  fi
  stop_program
  open_text spice/rc-filter.ckt || return 1
  menu_key_print text "$scratch/spice/rc-filter.pdf" || return 1
  menu_key_open text || return 1
}

# ---- the Convert Touchstone Files dialog ------------------------------------------------------
# File > Translate > the item of key $1 in the main window: waits as
# expect_window does for its dialog (title pattern $2, seconds $3, WHAT $4),
# then looks at it a second later, its id in `window`, its client area in
# wx wy ww wh and its look in last_shot.
translate_item() {
  activate "$main"
  release_modifiers
  xdotool key alt+f
  sleep 0.5
  xdotool key l
  sleep 0.5
  xdotool key "$1"
  expect_window "$2" "$3" "$4" || return 1
  sleep 1
  shot
  geometry "$window" || true
}

# A Touchstone file in a text window: File > Translate > Touchstone Files...
# opens the dialog, which names the file's option line after "From:" and the
# target's after "To:" with every type and format to choose; Escape closes it.
# (What choosing and OK do is checked by text_tests, headless.)
case_touchstone_dialog() {
  printf '%s\n' '! amplifier' '# MHz S DB R 50' '100 -1 170  20 -30  -40 60  -3 -20' \
    '200 -2 160  19 -60  -38 50  -4 -40' >"$scratch/amp.s2p"
  open_text amp.s2p || return 1
  translate_item u '^Convert Touchstone Files$' 30 "File > Translate > Touchstone Files... opened no dialog" || return 1
  local dialog=$window read
  keep_shot dialog
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in scattering admittance hybridg realimaginary browse frommhzsdbr50 tomhzsdbr50; do
    if [[ $read != *"$word"* ]]; then
      fail "the Touchstone dialog does not read \"$word\" (read: \"$read\")"
      return 1
    fi
  done
  activate "$dialog"
  xdotool key Escape
  if ! wait_for 10 eval '[[ -z $(find_window "^Convert Touchstone Files\$") ]]'; then
    fail "Escape did not close the Touchstone dialog"
    return 1
  fi
}

# ---- File > Translate > IBIS to SPICE File... ------------------------------------------------
# The dialog opens with its lists empty; the test IBIS file chosen through the
# input's "Browse..." fills the component, the Pin/Signal/Model captions and the list view,
# and the preview draws the driver's waveforms in their colours; "Create
# Standard IBIS Models" writes the library and shows it in a text window;
# Escape closes the dialog, and the next opening shows the same input file.
ibis_dialog() {
  translate_item i '^IBIS to SPICE$' 30 "File > Translate > IBIS to SPICE File... opened no dialog" || return 1
  dialog=$window
}

case_ibis_dialog() {
  local dialog read word red
  cp "$top/tests/data/ibis/clean.ibs" "$scratch/"
  cp "$top/data/examples/transistor-amp.cir" "$scratch/"
  open_text transistor-amp.cir || return 1
  ibis_dialog || return 1
  keep_shot empty
  # The input file's "Browse..." (the upper of the two) opens the file dialog.
  if ! ocr_word browse "$wx" "$wy" "$ww" $((wh / 2)); then
    fail "no Browse... button found in the IBIS to SPICE dialog"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  answer_file_dialog Open "$scratch/clean.ibs" || return 1
  activate "$dialog"
  sleep 3
  shot
  keep_shot loaded
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in testchip pin4 signal4 model4 drv33 3state createstandardibismodels; do
    if [[ $read != *"$word"* ]]; then
      fail "the IBIS to SPICE dialog does not read \"$word\" after loading (read: \"$read\")"
      return 1
    fi
  done
  # The time axis under the waveforms is labelled in seconds (6e-10, 1.2e-09).
  if [[ $read != *e10* && $read != *e09* ]]; then
    fail "the preview shows no time axis numbers (read: \"$read\")"
    return 1
  fi
  # The low-fixture rising waveform and its legend square are drawn in red.
  red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" DC0000 40)
  if ((red < 40)); then
    fail "the preview shows no red waveform ($red red pixels)"
    return 1
  fi
  if ! ocr_word_before standard ibis "$wx" "$wy" "$ww" "$wh"; then
    fail "no \"Create Standard IBIS Models\" button found"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  expect_window 'clean.lib' 180 "the translated library did not open" || return 1
  if [[ ! -s $scratch/clean.lib ]] || ! grep -q '^.SUBCKT DRV33_1_TYPVCC' "$scratch/clean.lib"; then
    fail "the library clean.lib holds no buffer subcircuit"
    return 1
  fi
  activate "$dialog"
  xdotool key Escape
  if ! wait_for 10 eval '[[ -z $(find_window "^IBIS to SPICE\$") ]]'; then
    fail "Escape did not close the IBIS to SPICE dialog"
    return 1
  fi
  ibis_dialog || return 1
  keep_shot reopened
  # Left of the preview, whose grid the reader takes for letters.
  read=$(screen_text "$wx" "$wy" $((ww * 55 / 100)) "$wh" 11 | plain)
  if [[ $read != *cleanibs* || $read != *testchip* ]]; then
    fail "the reopened dialog does not show the last input file (read: \"$read\")"
    return 1
  fi
  activate "$dialog"
  xdotool key Escape
  wait_for 10 eval '[[ -z $(find_window "^IBIS to SPICE\$") ]]' || { fail "Escape did not close the reopened dialog"; return 1; }
}

# IBIS to SPICE: a valid .ibs loads (its component, pins, output file, Create
# enabled); a readable file that is not IBIS then clears all that came from
# it: no component or pins, an empty Output File and Create greyed, and the
# check log says "IBIS Version Cannot Be Determined." (Create would have
# translated the previous file.)
case_ibis_failed_load() {
  local dialog read word
  cp "$top/tests/data/ibis/clean.ibs" "$scratch/"
  cp "$top/data/examples/transistor-amp.cir" "$scratch/"
  printf '* a SPICE deck, not an IBIS file\nR1 1 0 1K\n.END\n' >"$scratch/notibis.ibs"
  open_text transistor-amp.cir || return 1
  ibis_dialog || return 1
  local loaded
  for loaded in clean notibis; do
    activate "$dialog"
    if ! ocr_word browse "$wx" "$wy" "$ww" $((wh / 2)); then
      fail "no Browse... button found in the IBIS to SPICE dialog"
      return 1
    fi
    xdotool mousemove "$wordx" "$wordy" click 1
    answer_file_dialog Open "$scratch/$loaded.ibs" || return 1
    activate "$dialog"
    sleep 3
    if [[ -n $(find_window "^Tarnwick\$") ]]; then
      shot
      fail "loading $loaded.ibs showed a message: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
      return 1
    fi
    shot
    keep_shot "$loaded"
    geometry "$dialog"
    # The controls as the program holds them: greyed ones are left out.
    read=$(controls_in "$wx" "$wy" "$ww" "$wh" | tr '[:upper:]' '[:lower:]')
    if [[ $loaded == clean ]]; then
      for word in testchip drv33 clean.lib 'create standard ibis models'; do
        if [[ $read != *"$word"* ]]; then
          fail "after loading clean.ibs the dialog does not hold \"$word\" (controls: \"$(tr '\n' '|' <<<"$read" | head -c 400)\")"
          return 1
        fi
      done
    else
      for word in testchip drv33 clean.lib 'create standard ibis models'; do
        if [[ $read == *"$word"* ]]; then
          fail "after loading notibis.ibs the dialog still holds \"$word\" (controls: \"$(tr '\n' '|' <<<"$read" | head -c 400)\")"
          return 1
        fi
      done
      # (The log is read-only: read from the pixels.)
      read=$(screen_text "$wx" $((wy + wh * 2 / 3)) "$ww" $((wh / 3)) 6 | plain)
      if [[ $read != *ibisversioncannotbedetermined* ]]; then
        fail "the check log does not say \"IBIS Version Cannot Be Determined.\" (read: \"$read\")"
        return 1
      fi
    fi
  done
  activate "$dialog"
  xdotool key Escape
  wait_for 10 eval '[[ -z $(find_window "^IBIS to SPICE\$") ]]' || { fail "Escape did not close the dialog"; return 1; }
}

# A dialog that remembers its place comes back there, at its own size, however
# often it is opened: the window manager's frame is added around it, never
# taken for part of the place (it crept up by its title bar at every opening).
case_dialog_place() {
  local dialog mx my mw mh round
  cp "$top/data/examples/transistor-amp.cir" "$scratch/"
  open_text transistor-amp.cir || return 1
  ibis_dialog || return 1
  xdotool windowmove "$dialog" 200 150
  wait_for 10 eval 'geometry "$dialog" && ((wy != 225))' || { fail "the dialog could not be moved"; return 1; }
  sleep 0.5
  geometry "$dialog"
  mx=$wx my=$wy mw=$ww mh=$wh
  for round in 1 2; do
    activate "$dialog"
    xdotool key Escape
    wait_for 10 eval '[[ -z $(find_window "^IBIS to SPICE\$") ]]' || { fail "Escape did not close the dialog"; return 1; }
    ibis_dialog || return 1
    sleep 0.5
    geometry "$dialog"
    if ((wx < mx - 1 || wx > mx + 1 || wy < my - 1 || wy > my + 1 || ww != mw || wh != mh)); then
      keep_shot "reopened-$round"
      fail "opening $round: the dialog is at $wx,$wy ${ww}x$wh, left at $mx,$my ${mw}x$mh"
      return 1
    fi
  done
  keep_shot reopened
  activate "$dialog"
  xdotool key Escape
}

# The main window comes back where it was left, at its own size, run after
# run: the place kept at exit is the outer one, frame included, and the frame
# is never added to it again when the next run puts the window back. Left
# maximised, it opens maximised and goes back to that place when restored.
main_exit() {
  release_modifiers
  quit_by_alt_f4 "$main" 60 || { fail "the program did not end $1"; return 1; }
  if ! grep -qi '^Main Window Placement=' "$scratch/tarn.dat" "$scratch/TW8DEMO.INI" 2>/dev/null; then
    fail "no main window placement was written $1"
    return 1
  fi
}

# The main window's outer rectangle, the window manager's frame around the
# client area in wx wy ww wh: ox oy ow oh.
main_outer() {
  local l r t b
  read -r l r t b < <(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  [[ -n $b ]] || return 1
  ox=$((wx - l)) oy=$((wy - t)) ow=$((ww + l + r)) oh=$((wh + t + b))
}

# Waits until two looks at the main window a second apart agree (its frame
# comes a moment after it shows); client area in wx.., outer one in ox...
main_settle() {
  local p="" q="" end=$((SECONDS + 20))
  while ((SECONDS < end)); do
    sleep 1
    geometry "$main" && main_outer || continue
    q="$wx $wy $ww $wh $ox $oy $ow $oh"
    [[ $q == "$p" ]] && return 0
    p=$q
  done
  fail "the main window did not settle $1"
  return 1
}

main_start() {
  start_program "^Tarnwick" "the main window did not open $1" || return 1
  main_settle "$1"
}

main_maximized() { xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED; }

# A double click on the title bar maximises the main window or gives it back
# its normal state; 1 when the state did not change.
main_toggle_maximized() {
  local was=0
  main_maximized && was=1
  geometry "$main" && main_outer || return 1
  xdotool mousemove $((wx + ww / 2)) $((oy + (wy - oy) / 2)) click --repeat 2 --delay 120 1
  if ((was)); then
    wait_for 10 eval '! main_maximized' || return 1
  else
    wait_for 10 main_maximized || return 1
  fi
  xdotool mousemove 1279 1023
}

# Fails unless the main window stands at the place left (outer and client rectangles).
main_where_left() {
  if [[ "$ox $oy $ow $oh" != "$left_outer" || "$wx $wy $ww $wh" != "$left_client" ]]; then
    local o=($left_outer) c=($left_client)
    fail "$1: the main window is at $ox,$oy ${ow}x$oh (client $wx,$wy ${ww}x$wh)," \
      "left at ${o[0]},${o[1]} ${o[2]}x${o[3]} (client ${c[0]},${c[1]} ${c[2]}x${c[3]})"
    return 1
  fi
}

case_main_place() {
  local round left_outer left_client
  xdotool mousemove 1279 1023
  main_start "at first" || return 1
  # The first run fills the screen, maximised: a double click on the title bar
  # gives it back its normal state, which can be moved and sized.
  if main_maximized; then
    main_toggle_maximized ||
      { fail "a double click on the title bar did not restore the first run's maximised window"; return 1; }
  fi
  xdotool windowsize "$main" 900 640
  xdotool windowmove "$main" 130 90
  wait_for 10 eval 'geometry "$main" && ((ww == 900 && wh == 640 && wx != 0))' ||
    { fail "the main window could not be moved and sized (now at $wx,$wy ${ww}x$wh)"; return 1; }
  main_settle "after the move" || return 1
  left_outer="$ox $oy $ow $oh" left_client="$wx $wy $ww $wh"
  main_exit "after the move" || return 1
  for round in 1 2; do
    main_start "in run $round" || return 1
    shot
    keep_shot "run-$round"
    main_where_left "run $round" || return 1
    # The last run leaves it maximised.
    if ((round == 2)); then
      main_toggle_maximized || { fail "a double click on the title bar did not maximise the main window"; return 1; }
      sleep 1
    fi
    main_exit "in run $round" || return 1
  done
  main_start "maximised" || return 1
  main_maximized || { fail "the main window left maximised did not open maximised"; return 1; }
  main_toggle_maximized || { fail "a double click on the title bar did not restore the maximised main window"; return 1; }
  main_settle "restored" || return 1
  shot
  keep_shot restored
  main_where_left "restored from maximised" || return 1
}

# Scope > Thumb Nail Plot: the overview window reopens where it was left, at
# its own size, however often it is closed and opened again (the frame was
# added outside its kept place, and it crept by its title bar every time).
# (Auto Scale above it shares its key letter: the second A reaches it.)
thumb_toggle() {
  activate "$main"
  xdotool key alt+s
  sleep 1
  xdotool key a
  sleep 0.3
  xdotool key a Return
}

# The thumbnail window: the program's one framed window besides the main
# window and the limits dialog.
thumb_find() {
  local id
  for id in $(stacking); do
    [[ $(xdotool getwindowpid "$id" 2>/dev/null) == "$program_pid" ]] || continue
    [[ $(xdotool getwindowname "$id" 2>/dev/null) =~ ^Tarnwick|Limits ]] && continue
    echo "$id"
    return 0
  done
}

case_thumb_place() {
  local thumb="" round tx ty tw th
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  thumb_toggle
  wait_for 20 eval 'thumb=$(thumb_find); [[ -n $thumb ]]' ||
    { shot; fail "Scope > Thumb Nail Plot opened no window: $(alive && echo "none came" || death_note)"; return 1; }
  sleep 1
  xdotool windowmove "$thumb" 300 260
  wait_for 10 eval 'geometry "$thumb" && ((wx != 0 && wx < 310 && wy < 300))' ||
    { fail "the thumbnail window could not be moved (now at $wx,$wy)"; return 1; }
  sleep 1
  geometry "$thumb"
  tx=$wx ty=$wy tw=$ww th=$wh
  for round in 1 2; do
    thumb_toggle
    wait_for 10 eval '[[ -z $(thumb_find) ]]' || { fail "the command did not close the thumbnail window"; return 1; }
    thumb_toggle
    wait_for 20 eval 'thumb=$(thumb_find); [[ -n $thumb ]]' ||
      { shot; fail "the thumbnail window did not reopen: $(alive && echo "none came" || death_note)"; return 1; }
    sleep 1.5
    geometry "$thumb"
    if ((wx != tx || wy != ty || ww != tw || wh != th)); then
      shot
      keep_shot "reopened-$round"
      fail "opening $round: the thumbnail window is at $wx,$wy ${ww}x$wh, left at $tx,$ty ${tw}x$th"
      return 1
    fi
  done
  shot
  keep_shot reopened
}

# ---- File > Translate > Schematic to SPICE Text File ----------------------------------------
# The dialog opens with PSpice and Transient ticked and the netlist's name beside
# the circuit; Make SUBCKT switches the name to a ".LIB" in the library folder
# and back; OK writes the netlist and shows it maximised, its first line the
# circuit's path and "Transient Analysis".
translate_dialog() {
  translate_item s '^Translate to SPICE$' 30 "File > Translate > Schematic to SPICE Text File... opened no dialog" || return 1
  dialog=$window
}

case_translate_spice() {
  local dialog read word
  cp "$top/data/examples/transistor-amp.cir" "$scratch/"
  open_text transistor-amp.cir || return 1
  translate_dialog || return 1
  keep_shot dialog
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  # (Add To Nom.lib is greyed until Make SUBCKT is ticked: too faint to read.)
  for word in analysis transient spicetype spice2g pspice spice3 options expandsubckt makesubckt \
    browse subcktname subcktpins transistorampckt; do
    if [[ $read != *"$word"* ]]; then
      fail "the Translate to SPICE dialog does not read \"$word\" (read: \"$read\")"
      return 1
    fi
  done
  if ! ocr_word_before make subckt "$wx" "$wy" "$ww" "$wh"; then
    fail "no Make SUBCKT box found in the dialog"
    return 1
  fi
  local makex=$((wordx - 30)) makey=$wordy
  xdotool mousemove "$makex" "$makey" click 1
  sleep 1
  shot
  keep_shot make-subckt
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  # The name moves into the library folder (the edit shows its start) and the
  # analysis boxes grey out, too faint to read.
  if [[ $read != *librarytransistoram* || $read == *transient* || $read != *addtonomlib* ]]; then
    fail "ticking Make SUBCKT did not name a file in the library folder and grey the analyses (read: \"$read\")"
    return 1
  fi
  xdotool mousemove "$makex" "$makey" click 1
  sleep 1
  shot
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *transistorampckt* ]]; then
    fail "unticking Make SUBCKT did not bring the .CKT name back (read: \"$read\")"
    return 1
  fi
  activate "$dialog"
  xdotool key Return
  expect_window 'transistor-amp\.CKT' 60 "OK showed no netlist window" || return 1
  if ! wait_for 30 test -s "$scratch/transistor-amp.CKT"; then
    fail "no netlist was written beside the circuit"
    return 1
  fi
  sleep 2
  shot
  keep_shot netlist
  geometry "$main"
  read=$(screen_text "$wx" "$wy" "$ww" 160 6 | plain)
  if [[ $read != *transistorampcirtransientanalysis* ]]; then
    fail "the netlist window does not begin with the circuit and \"Transient Analysis\" (read: \"$read\")"
    return 1
  fi
  if [[ $(head -n 1 "$scratch/transistor-amp.CKT") != *"transistor-amp.cir Transient Analysis"* ]]; then
    fail "the netlist's first line is \"$(head -n 1 "$scratch/transistor-amp.CKT")\""
    return 1
  fi
}

# A sine source whose model is written "Sin1", as its .MODEL statement is:
# File > Translate > Schematic to SPICE writes the whole netlist (the source,
# the analysis and .END) with no "Missing model statement", in the PSpice and
# the SPICE3 dialect: model names are one name whatever their case.
case_translate_model_case() {
  local dialog dialect netlist=$scratch/sine-case.CKT
  sed -e 's/MODEL,SIN1/MODEL,Sin1/' -e 's/^\.MODEL SIN1 /.MODEL Sin1 /' \
    "$top/data/examples/transistor-amp.cir" >"$scratch/sine-case.cir"
  if ! grep -q 'MODEL,Sin1' "$scratch/sine-case.cir" || ! grep -q '^\.MODEL Sin1 ' "$scratch/sine-case.cir"; then
    fail "the circuit's sine model could not be renamed Sin1"
    return 1
  fi
  open_text sine-case.cir || return 1
  for dialect in pspice spice3; do
    rm -f "$netlist"
    translate_dialog || return 1
    if [[ $dialect == spice3 ]]; then
      if ! ocr_word spice3 "$wx" "$wy" "$ww" "$wh"; then
        fail "no SPICE3 choice found in the Translate to SPICE dialog"
        return 1
      fi
      xdotool mousemove $((wordx - 25)) "$wordy" click 1
      sleep 0.5
    fi
    activate "$dialog"
    xdotool key Return
    if ! wait_for 60 test -s "$netlist"; then
      shot
      keep_shot "$dialect-no-netlist"
      fail "$dialect: no netlist was written: $(alive && echo "$(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)" || death_note)"
      return 1
    fi
    sleep 2
    shot
    keep_shot "$dialect-netlist"
    if [[ -n $(find_window "^Tarnwick\$") ]]; then
      fail "$dialect: the translation showed a message: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
      return 1
    fi
    if ! grep -qi '^V2 .*sin' "$netlist" || ! grep -qi '^\.TRAN' "$netlist" || ! grep -qi '^\.END\b' "$netlist"; then
      fail "$dialect: the netlist is not whole: $(tr '\n' '|' <"$netlist" | head -c 400)"
      return 1
    fi
    # Back to the circuit for the next translation.
    activate "$main"
    release_modifiers
    xdotool key ctrl+F4
    sleep 1
    [[ -n $(find_window "^Tarnwick\$") ]] && { activate "$(find_window "^Tarnwick\$")"; xdotool key n; sleep 0.5; }
    main=$(find_window "sine-case.cir")
    [[ -n $main ]] || { fail "the circuit window is gone after closing the netlist"; return 1; }
  done
}

# ---- Make SUBCKT --------------------------------------------------------------------------------
# Make SUBCKT on transistor-amp.cir with a name and two pins writes the
# subcircuit into the library folder and shows it; the Component menu then
# holds the new part under "Subckt".
case_make_subckt() {
  local dialog read
  cp "$top/data/examples/transistor-amp.cir" "$scratch/"
  open_text transistor-amp.cir || return 1
  translate_dialog || return 1
  if ! ocr_word_before make subckt "$wx" "$wy" "$ww" "$wh"; then
    fail "no Make SUBCKT box found in the dialog"
    return 1
  fi
  xdotool mousemove $((wordx - 30)) "$wordy" click 1
  sleep 1
  # The box has the focus: Add To Nom.lib, the file, Browse, then the name.
  xdotool key --delay 150 Tab Tab Tab Tab
  xdotool type --delay 50 AMPBLOCK
  xdotool key Tab
  xdotool type --delay 50 "IN,OUT"
  sleep 0.5
  shot
  keep_shot named
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  # (The pins' comma is too thin for the OCR to read reliably.)
  if [[ $read != *ampblock* ]]; then
    fail "the name typed did not reach its box (read: \"$read\")"
    return 1
  fi
  activate "$dialog"
  xdotool key Return
  expect_window 'transistor-amp\.LIB' 60 "OK showed no subcircuit window" || return 1
  if ! grep -q '^\.SUBCKT AMPBLOCK IN OUT ' "$scratch"/library/transistor-amp.LIB; then
    fail "the library folder holds no .SUBCKT AMPBLOCK: $(ls "$scratch/library" | tr '\n' ' ')"
    return 1
  fi
  sleep 1
  activate "$main"
  release_modifiers
  xdotool key --delay 250 alt+c
  sleep 1
  shot
  keep_shot component-menu
  geometry "$main"
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *subckt* ]]; then
    fail "the Component menu shows no Subckt group (read: \"$read\")"
    return 1
  fi
  # Subckt is the last group: up from the first, then open it.
  xdotool key --delay 400 Up Right
  sleep 1
  shot
  keep_shot subckt-group
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *ampblock* ]]; then
    fail "the Subckt group does not list AMPBLOCK (read: \"$read\")"
    return 1
  fi
  xdotool key Escape Escape Escape
}

# ---- the Bill Of Materials dialog ---------------------------------------------------------------
# Ctrl+Shift+B on transistor-amp.cir opens the dialog with every column's check
# box (or attribute box), position label, Sort button and Format button, and,
# View Report being on, the report behind it; the Format button under Qty.
# opens "Format: Qty."; the column order 3,1 applied and confirmed with OK
# gives the report Qty. and Type only. (The report's lines, the buttons'
# effects and the settings kept by Save are checked by app_bom_tests.)
bom_open() {
  activate "$main"
  release_modifiers
  xdotool key ctrl+shift+b
  expect_window '^Bill Of Materials$' 60 "ctrl+shift+b opened no Bill Of Materials dialog" || return 1
  bom=$window
  sleep 1
}

case_bom_dialog() {
  local read word qx qy fy wordx wordy
  open_text transistor-amp.cir || return 1
  bom_open || return 1
  # The dialog away from the report, which fills the main window's top.
  xdotool windowmove --sync "$bom" 0 560 >/dev/null 2>&1
  sleep 1
  shot
  keep_shot dialog
  geometry "$bom"
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in type valuemodel qty unitpower totalpower unitcost totalcost parts fixed expandmacrossubckts viewreport \
    columnorder apply sort format default browse; do
    if [[ $read != *"$word"* ]]; then
      fail "the Bill Of Materials dialog does not read \"$word\" (read: \"$read\")"
      return 1
    fi
  done
  read=$(screen_text "$tx" "$ty" "$tw" 420 6 | plain)
  for word in billofmaterials battery12 capacitor100u capacitor10u2 npnqn resistor47k resistor10k2 sinesourcesin1 c1c2 r2rl re1 total12; do
    if [[ $read != *"$word"* ]]; then
      fail "the report beside the dialog does not read \"$word\" (read: \"$read\")"
      return 1
    fi
  done
  # The Format button under Qty.: in Qty.'s column, on the Format buttons' row.
  if ! ocr_word qty "$wx" "$wy" "$ww" "$wh"; then
    fail "no Qty. column found in the dialog"
    return 1
  fi
  qx=$wordx
  if ! ocr_word format "$wx" "$wy" "$ww" "$wh"; then
    fail "no Format button found in the dialog"
    return 1
  fi
  fy=$wordy
  xdotool mousemove "$qx" "$fy" click 1
  expect_window '^Format: Qty\.$' 30 "the Format button under Qty. opened no \"Format: Qty.\" dialog" || return 1
  sleep 1
  shot
  keep_shot format
  key_to "$window" Escape
  wait_for 10 eval '[[ -z $(find_window "^Format: ") ]]'
  # The order 3,1: Qty. and Type only, then OK, Save, and the circuit again.
  activate "$bom"
  sleep 1
  shot
  if ! ocr_word apply "$wx" "$wy" "$ww" "$wh"; then
    fail "no Apply button found in the dialog"
    return 1
  fi
  qx=$wordx qy=$wordy
  # The order field ends just left of Apply.
  xdotool mousemove $((qx - 60)) "$qy" click 1
  xdotool key ctrl+a
  xdotool type "3,1"
  xdotool mousemove "$qx" "$qy" click 1
  # Enter in the file field presses OK.
  sleep 1
  shot
  if ! ocr_word browse "$wx" "$wy" "$ww" "$wh"; then
    fail "no Browse button found in the dialog"
    return 1
  fi
  xdotool mousemove $((wordx - 200)) "$wordy" click 1
  sleep 0.5
  key_to "$bom" Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Bill Of Materials\$") ]]'; then
    shot
    fail "OK did not close the Bill Of Materials dialog"
    return 1
  fi
  # The report written again by OK: Qty. first, then Type, then the parts.
  sleep 1
  shot
  keep_shot applied
  read=$(screen_text "$tx" "$ty" "$tw" 300 6 | plain)
  if [[ $read != *itemqtytypeparts* || $read != *6resistor* ]]; then
    fail "after the order 3,1 and OK the report does not list Qty. then Type (read: \"$read\")"
    return 1
  fi
}

# ---- the Printed Circuit Board dialog -----------------------------------------------------------
# File > Translate > Schematic to Printed Circuit Board... on transistor-amp.cir
# opens the dialog with Protel 1 chosen and a ".NET" name; choosing PADS makes
# it ".ASC"; OK writes the netlist and its report of the parts without a
# package (Default Packages is off), and shows both. (The layouts and checks are text_tests' and
# app_pcb_tests'.)
case_pcb_dialog() {
  local read word wordx wordy
  open_text transistor-amp.cir || return 1
  translate_item p '^Printed Circuit Board$' 30 "File > Translate > Schematic to Printed Circuit Board... opened no dialog" || return 1
  local dialog=$window
  keep_shot dialog
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in pcbtype protel1 protel2 accel orcad pads options renameparts defaultpackages browse transistorampnet; do
    if [[ $read != *"$word"* ]]; then
      fail "the Printed Circuit Board dialog does not read \"$word\" (read: \"$read\")"
      return 1
    fi
  done
  if ! ocr_word pads "$wx" "$wy" "$ww" "$wh"; then
    fail "no PADS button found in the dialog"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 1
  shot
  keep_shot pads
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *transistorampasc* ]]; then
    fail "choosing PADS did not make the name end in .ASC (read: \"$read\")"
    return 1
  fi
  key_to "$dialog" Return
  if ! wait_for 30 eval '[[ -n $(find "$scratch" -name transistor-amp.ASC -size +0) ]]'; then
    shot
    fail "OK wrote no transistor-amp.ASC: $(alive && echo "no file" || death_note)"
    return 1
  fi
  sleep 2
  shot
  keep_shot netlist
  # The report of the parts without a package (the transistor among them)
  # comes to the front, the netlist behind it.
  geometry "$main"
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *warningq1hasnopackage* || $read != *transistorampasc* ]]; then
    fail "the report is not shown (read: \"$read\")"
    return 1
  fi
  if ! grep -q '^!PADS-POWERPCB-V3.0-MILS!' "$(find "$scratch" -name transistor-amp.ASC | head -n 1)"; then
    fail "transistor-amp.ASC is no PADS netlist"
    return 1
  fi
}

# ---- every top menu opens drawn with its entries ---------------------------------------------
# Opens the top menu of the main window with `key` (the window's geometry in wx
# wy ww wh): the window changes where it opens, and the words (lower case,
# letters and digits only) read there include every one given (enabled
# entries: greyed ones are too faint to read).
menu_shows() {
  local name=$1 key=$2 before changed read word
  shift 2
  activate "$main"
  xdotool key Escape Escape
  sleep 0.4
  shot
  before=$last_shot
  xdotool key "$key"
  sleep 1
  shot
  keep_shot "$name"
  changed=$("$pixels" diff "$before" "$last_shot" "$wx" "$wy" "$ww" "$wh" 0)
  if ((changed < 1500)); then
    fail "the $name menu did not open ($changed pixels changed): $(alive && echo "no menu" || death_note)"
    return 1
  fi
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in "$@"; do
    if [[ $read != *"$word"* ]]; then
      mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-$name.png" 2>/dev/null
      fail "the $name menu does not show \"$word\" ($shots/$case_name-$name.png; read: ${read:0:200})"
      return 1
    fi
  done
  xdotool key Escape Escape
  sleep 0.4
}

# Edit > Copy to Clipboard over a schematic window holds the two image copies
# and the three whole-window copies.
case_copy_image_menu() {
  open_circuit amp.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  xdotool key Escape alt+e o
  sleep 1
  shot
  keep_shot open
  # The sub-menu opens beside the Edit menu's entry; only its own part is read,
  # the dotted grid around it defeats the reader.
  local read word
  read=$(screen_text $((wx + 300)) $((wy + 200)) 400 150 6 | plain)
  # Without a select box its entry is greyed, too pale for the reader; the
  # headless tests check the entry itself.
  if [[ $read == *selectbox* ]]; then
    mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-menu.png" 2>/dev/null
    fail "the select-box entry is not greyed without a box ($shots/$case_name-menu.png)"
    return 1
  fi
  for word in visibleportionofwindowinbmp windowinemf picturefile windowinwmf; do
    if [[ $read != *"$word"* ]]; then
      mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-menu.png" 2>/dev/null
      fail "Edit > Copy to Clipboard does not show \"$word\" ($shots/$case_name-menu.png; read: ${read:0:200})"
      return 1
    fi
  done
  xdotool key Escape Escape Escape
}

# The main window's menus over a SPICE text window, then an analysis window's
# own menus (its analysis kind's, Scope, and Options with the plot's modes).
case_menus_drawn() {
  open_text spice/rc-filter.ckt || return 1
  geometry "$main"
  menu_shows file alt+f open save cleanup exit || return 1
  menu_shows edit alt+e selectall replace findinfiles || return 1
  menu_shows windows alt+w cascade tilevertical shapeeditor || return 1
  menu_shows options alt+o globalsettings userdefinitions statusbar view || return 1
  menu_shows analysis alt+a transient probetransient sensitivity || return 1
  menu_shows design alt+d || return 1
  menu_shows help alt+h statistics || return 1
  activate "$main"
  xdotool key alt+a
  sleep 0.5
  xdotool key t
  press_run && wait_plot || return 1
  geometry "$main"
  menu_shows transient alt+t limits stepping exitanalysis || return 1
  menu_shows scope alt+s autoscale trackers normalize || return 1
  activate "$main"
  xdotool key Escape Escape alt+o
  sleep 0.5
  xdotool key m
  sleep 1
  shot
  keep_shot mode
  local read
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *cursor* || $read != *scale* || $read != *pointtag* ]]; then
    mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-mode.png" 2>/dev/null
    fail "Options > Mode of the analysis window does not show the plot's modes ($shots/$case_name-mode.png; read: ${read:0:200})"
    return 1
  fi
  xdotool key Escape Escape Escape
  if ! alive; then
    fail "the program died with its menus open: $(death_note)"
    return 1
  fi
}

# ---- Options > Default Properties For New Circuits ------------------------------------------
# Alt+F10 opens the sheet over the main window with its kinds' tabs; Esc (or,
# when Esc is kept for the pages, closing the window) cancels it, the program
# lives on and the settings file is written afterwards.
case_default_properties() {
  start_program "^Tarnwick" "the main window did not open" || return 1
  local sheet topmost read
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  # Wherever the program keeps its settings file: gone now, back once the sheet closes.
  find "$scratch" -iname tarn.dat -delete
  activate "$main"
  dialog_by_key "^Default Properties For New Circuits\$" 30 "Alt+F10 did not open the sheet" 30 xdotool key alt+F10 || return 1
  sheet=$window
  keep_shot sheet
  on_top "$sheet" "the sheet" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *schematics* || $read != *toolbar* ]]; then
    fail "the sheet does not show its Schematics tab and Tool Bar page (read: ${read:0:120})"
    return 1
  fi
  # The Analysis Plots tab holds the Numeric Output and FFT pages of new circuits.
  if ! ocr_word analysis "$wx" "$wy" "$ww" "$wh"; then
    fail "the sheet has no Analysis Plots tab"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  shot
  if ! ocr_word numeric "$wx" "$wy" "$ww" "$wh"; then
    keep_shot analysis-plots
    fail "the Analysis Plots tab has no Numeric Output page"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  shot
  keep_shot numeric-output
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *includewaveformvalues* || $read != *scalesandformats* ]]; then
    fail "the Analysis Plots tab does not show its Numeric Output page (read: ${read:0:200})"
    return 1
  fi
  if [[ $read != *colorsfonts* || $read != *fft* ]]; then
    fail "the Analysis Plots tab has no Colors, Fonts, and Lines or FFT page (read: ${read:0:200})"
    return 1
  fi
  close_sheet "$sheet" "^Default Properties For New Circuits\$" esc || return 1
  if ! alive; then
    fail "the program died closing the sheet: $(death_note)"
    return 1
  fi
  if ! wait_for 10 eval '[[ -n $(find "$scratch" -iname tarn.dat -size +0) ]]'; then
    fail "the settings file was not written after the sheet closed"
    return 1
  fi
}

# ---- the font page and the colour grid -------------------------------------------------------
# The font and colour pages and dialogs (15686, 10100, 10101, 311, 17220) and
# the pages of the Preferences sheet (19700, 18413, 18420, 18416, 15900, 19750) lay
# out on X without a cut-off text or an overlap, at 96 and at 120 dots per inch.
case_font_colour_layouts() {
  local tests="$build/tests/shell/shell_tests" out dpi
  if [[ ! -x $tests ]]; then
    fail "$tests is missing; build the test build first"
    return 1
  fi
  for dpi in 96 120; do
    out="$scratch/layouts-$dpi.txt"
    if ! (cd "$scratch" && DISPLAY=$DISPLAY QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi timeout 120 "$tests" \
      --gtest_filter='FontPageTest.PagesAndDialogsReadWell:StylePageTest.ColourAndFontPagesReadWell:ColorGridTest.*:PrefSheetTest.PreferencesPagesReadWell' \
      >"$out" 2>&1); then
      fail "the font and colour pages lay out badly on X at $dpi dpi: $(grep -m 4 -A 4 Failure "$out" | tr '\n' ' ' | cut -c1-500)"
      return 1
    fi
  done
}

# Select All on a drawn circuit and Edit > Change > Font open the "Font And
# Color" sheet: its font page lists the display's faces, styles and sizes and
# draws the sample; its colour page shows the 64 colour buttons under "No Color".
case_font_sheet() {
  open_circuit rc-filter.cir || return 1
  local sheet read faces red blue last
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle"; return 1; }
  activate "$main"
  release_modifiers
  xdotool key ctrl+e
  sleep 0.3
  xdotool key ctrl+a
  sleep 0.5
  dialog_by_key "^Font And Color\$" 30 "Edit > Change > Font did not open the Font And Color sheet" 30 xdotool key alt+e h f || return 1
  sheet=$window
  keep_shot font
  on_top "$sheet" "the font sheet" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *aabbyyzz123* || $read != *regular* || $read != *size* || $read != *effects* ]]; then
    fail "the font page does not show its sample, style and size (read: ${read:0:160})"
    return 1
  fi
  # The face list holds the display's faces: open it and read more than one name.
  xdotool key alt+f
  sleep 0.3
  xdotool key alt+Down
  sleep 1
  shot
  keep_shot faces
  faces=$(screen_text "$wx" "$wy" "$ww" $((wh + 300)) 6 | grep -ciE 'sans|serif|mono|dejavu|liberation|courier|fixed')
  xdotool key Escape
  sleep 0.3
  if ((faces < 2)); then
    fail "the face list does not show the display's faces ($faces names read)"
    return 1
  fi
  activate "$sheet"
  xdotool key ctrl+Tab
  sleep 1
  shot
  wait_settled 10 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot colour
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 40)
  blue=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" 0000FF 40)
  # The last row (user colours 56 to 63, greys) shows whole: its darkest grey but one.
  last=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" 3C3C3C 8)
  if [[ $read != *nocolor* ]] || ((red < 40 || blue < 40 || last < 40)); then
    fail "the colour page does not show No Color and its 8 rows of colour buttons (read: ${read:0:80}; red $red, blue $blue, last row $last)"
    return 1
  fi
  close_sheet "$sheet" "^Font And Color\$" || return 1
  alive || { fail "the program died closing the sheet: $(death_note)"; return 1; }
}

# ---- a circuit's own Properties sheet --------------------------------------------------------
# F10 in amp.cir's window opens "Properties" with its five pages; typing Wire
# into the row list and clicking the red button, then OK, draws the wires red;
# Edit > Change > Graphic Object Properties opens "Graphic Objects" with its
# sample; Help > About names the version.
case_circuit_properties() {
  open_circuit amp.cir || return 1
  local sheet read left top right bottom before after mx my mw mh
  geometry "$main"
  mx=$wx my=$wy mw=$ww mh=$wh
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle"; return 1; }
  before=$("$pixels" count "$last_shot" "$mx" "$my" "$mw" "$mh" FF0000 40)
  activate "$main"
  release_modifiers
  dialog_by_key "^Properties\$" 30 "F10 did not open the Properties sheet" 30 xdotool key F10 || return 1
  sheet=$window
  keep_shot sheet
  on_top "$sheet" "the Properties sheet" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *colorfont* || $read != *spicetype* || $read != *view* || $read != *titleblock* || $read != *toolbar* ]]; then
    fail "the sheet does not show Color/Font, Spice Type, View, Title Block and Tool Bar (read: ${read:0:200})"
    return 1
  fi
  if ! ocr_word wire "$wx" "$wy" "$ww" "$wh"; then
    fail "the row list shows no Wire row (read: ${read:0:200})"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  shot
  keep_shot wire-row
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 30)
  if [[ -z ${left:-} || $left -lt 0 ]]; then
    fail "the sheet shows no red colour button"
    return 1
  fi
  xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
  sleep 0.3
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Properties\$") ]]'; then
    fail "OK did not close the sheet"
    return 1
  fi
  sleep 1
  shot
  keep_shot red-wires
  after=$("$pixels" count "$last_shot" "$mx" "$my" "$mw" "$mh" FF0000 40)
  if ((after < before + 100)); then
    fail "the wires are not drawn red after OK (red pixels $before before, $after after)"
    return 1
  fi
  activate "$main"
  dialog_by_key "^Graphic Objects\$" 30 "Edit > Change > Graphic Object Properties did not open its sheet" 30 xdotool key alt+e h g || return 1
  sheet=$window
  keep_shot graphic-objects
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  # (The colour grids make the reading noisy: the group titles and the
  # Default button are what reads reliably.)
  if [[ $read != *borderline*fill*font* ]] || ! ocr_word default "$wx" "$wy" "$ww" "$wh"; then
    fail "the Graphic Objects page does not show its groups and sample (read: ${read:0:200})"
    return 1
  fi
  close_sheet "$sheet" "^Graphic Objects\$" || return 1
  activate "$main"
  dialog_by_key "^About Tarnwick\$" 30 "Help > About did not open" 20 xdotool key alt+h a || return 1
  keep_shot about
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *tarnwick8010* ]]; then
    fail "the About box does not name Tarnwick 8.0.1.0 (read: ${read:0:120})"
    return 1
  fi
  xdotool key Return
  wait_for 10 eval '[[ -z $(find_window "^About Tarnwick\$") ]]' || { fail "OK did not close the About box"; return 1; }
}

# The Properties sheet's pages, the graphic object page, every page of the
# defaults sheet (the late tool-bar pages included), Tip of the Day and the
# About box lay out on X without a cut-off text or an overlap, at 96 and at
# 120 dots per inch.
case_properties_layouts() {
  local dpi out run
  for run in "schematic/schematic_tests:CircuitProperties.ACircuitLists*:CircuitProperties.GraphicObjectDefault*:CircuitProperties.TheBoldGrid*" \
    "multirun/multirun_tests:DefaultPropertiesSheet.EveryTabsPagesReadWell" \
    "shell/shell_tests:TipOfTheDay.TheCheckBox*:AboutBox.*:PrefSheetTest.PreferencesPagesReadWell"; do
    if [[ ! -x $build/tests/${run%%:*} ]]; then
      fail "$build/tests/${run%%:*} is missing; build the test build first"
      return 1
    fi
    for dpi in 96 120; do
      out="$scratch/layouts-$dpi.txt"
      if ! (cd "$scratch" && DISPLAY=$DISPLAY QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi timeout 180 "$build/tests/${run%%:*}" \
        --gtest_filter="${run#*:}" >"$out" 2>&1); then
        cp "$out" "$shots/$case_name-$dpi.txt" 2>/dev/null || true
        fail "pages lay out badly on X at $dpi dpi: $(grep -m 6 -A 3 Failure "$out" | tr '\n' ' ' | cut -c1-600)"
        return 1
      fi
    done
  done
}

# ---- Options > Model Parameter Limits Editor... and Windows > Check Model Library Parameters --
# The editor shows its type list, the eight rows under their headings, the scroll
# bar and Default; a limit typed into a Max field shows as typed once the field
# is left, "none" turns into "None" at once, and Cancel puts the table back (the
# next opening shows no limit). The library check writes Sanity.doc and shows it
# in a text window.
open_limits_editor() {
  activate "$main"
  release_modifiers
  xdotool key alt+o
  sleep 0.5
  dialog_by_key '^Model Parameter Limits Editor$' 30 "Options > Model Parameter Limits Editor... opened no dialog" 30 xdotool key l || return 1
  editor=$window
}

case_model_limits() {
  start_program "^Tarnwick" "the main window did not open" || return 1
  local editor read raw
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  open_limits_editor || return 1
  keep_shot editor
  on_top "$editor" "the limits editor" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in types parameter default min max none diode npn cancel; do
    if [[ $read != *"$word"* ]]; then
      fail "the limits editor does not read \"$word\" (read: ${read:0:300})"
      return 1
    fi
  done
  # The list has the focus: Tab goes to the first row's Min, then to its Max.
  activate "$editor"
  xdotool key Tab Tab ctrl+a
  xdotool type --delay 80 "4242"
  xdotool key Tab
  sleep 0.5
  shot
  keep_shot typed
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *4242* ]]; then
    fail "a limit typed into a Max field does not show (read: ${read:0:300})"
    return 1
  fi
  xdotool key shift+Tab ctrl+a
  xdotool type --delay 80 "none"
  xdotool key Tab
  sleep 0.5
  shot
  keep_shot none
  raw=$(ocr "$wx" "$wy" "$ww" "$wh" 11)
  if [[ $(plain <<<"$raw") == *4242* || $raw =~ (^|[^A-Za-z])none([^A-Za-z]|$) ]]; then
    fail "\"none\" typed into a Max field does not show as \"None\" (read: ${raw:0:300})"
    return 1
  fi
  # The limit again, then Cancel: the next opening shows none of it.
  xdotool key shift+Tab ctrl+a
  xdotool type --delay 80 "4242"
  xdotool key Tab Escape
  if ! wait_for 10 eval '[[ -z $(find_window "^Model Parameter Limits Editor\$") ]]'; then
    fail "Escape did not close the limits editor"
    return 1
  fi
  open_limits_editor || return 1
  shot
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read == *4242* ]]; then
    keep_shot after-cancel
    fail "Cancel kept the typed limit (read: ${read:0:300})"
    return 1
  fi
  activate "$editor"
  xdotool key Escape
  wait_for 10 eval '[[ -z $(find_window "^Model Parameter Limits Editor\$") ]]' || true
  activate "$main"
  release_modifiers
  xdotool key alt+w
  sleep 0.5
  xdotool key k
  expect_window 'Sanity\.doc' 60 "Windows > Check Model Library Parameters showed no report" || return 1
  geometry "$main"
  sleep 1
  shot
  keep_shot report
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *file* ]]; then
    fail "the library check's report does not list its files (read: ${read:0:300})"
    return 1
  fi
  if [[ ! -s $scratch/Sanity.doc && -z $(find "$scratch" -name Sanity.doc -size +0) ]]; then
    fail "the library check wrote no Sanity.doc"
    return 1
  fi
}

# ---- Edit > Refresh Models... --------------------------------------------------------------
# The dialog shows its Type and Action groups; OK copies the library model the
# deck's diode uses into the deck, after its "*** From file" line.
case_refresh_models() {
  printf '%s\n' 'refresh' 'V1 1 0 1' 'R1 1 2 1k' 'D1 2 0 DFAST1A' '.END' >"$scratch/refresh.ckt"
  open_text refresh.ckt || return 1
  activate "$main"
  release_modifiers
  xdotool key alt+e
  sleep 0.5
  dialog_by_key '^Refresh Models$' 30 "Edit > Refresh Models... opened no dialog" 30 xdotool key m || return 1
  local dialog=$window read
  keep_shot dialog
  on_top "$dialog" "the Refresh Models dialog" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in type action modelstatements add update cancel; do
    if [[ $read != *"$word"* ]]; then
      fail "the Refresh Models dialog does not read \"$word\" (read: ${read:0:300})"
      return 1
    fi
  done
  activate "$dialog"
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Refresh Models\$") ]]'; then
    fail "OK did not close the Refresh Models dialog"
    return 1
  fi
  sleep 1
  geometry "$main"
  shot
  keep_shot refreshed
  read=$(screen_text "$tx" "$ty" "$tw" "$th" 6 | plain)
  if [[ $read != *fromfile* || $read != *dfast1a* ]]; then
    fail "the deck does not show the copied model (read: ${read:0:300})"
    return 1
  fi
}

# A diode whose model stands on the circuit's Models page, below another
# model: a click on the part in Info mode brings that page up with the
# model's statement selected (shown inverted), and only that one.
case_open_definition() {
  attr_circuit Diode D1 DA '* the diodes\r\n.MODEL DB D (IS=1e-12)\r\n.MODEL DA D (IS=1e-14 N=1)'
  sed -i 's/^Name=Text\r$/Name=Models\r/' "$scratch/attr.cir"
  open_circuit attr.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle"; return 1; }
  activate "$main"
  release_modifiers
  xdotool key ctrl+e
  sleep 0.5
  shot
  keep_shot schematic
  # The diode is the one part drawn in pure blue below the tool bars.
  local left top right bottom
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$wx" $((wy + 100)) "$ww" $((wh - 200)) 0000FF 20)
  if [[ -z ${bottom:-} ]] || ((right - left > 60 || bottom - top > 60)); then
    fail "the diode is not found on the schematic (its box: ${left:-none} ${top:-} ${right:-} ${bottom:-})"
    return 1
  fi
  local bx=$(((left + right) / 2)) by=$(((top + bottom) / 2)) read
  # Info mode (Ctrl+I): a click on the part shows its model.
  xdotool key ctrl+i
  sleep 0.5
  xdotool mousemove "$bx" "$by" click 1
  sleep 1
  release_modifiers
  if [[ -n $(find_window "^Diode") ]]; then
    fail "a click in Info mode opened the Attribute dialog, not the model"
    return 1
  fi
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot model
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *thediodes* || $read != *modeldbd* ]]; then
    fail "the Models page does not show (read: ${read:0:300})"
    return 1
  fi
  # The selected statement is drawn white on black, one line below DB's: its
  # band holds far more black than DB's own.
  if ! ocr_word "diodes" "$wx" "$wy" "$ww" "$wh"; then
    fail "the Models page's first line is not read"
    return 1
  fi
  local first=$wordy
  if ! ocr_word "db" "$wx" "$wy" "$ww" "$wh"; then
    fail "the DB model's line is not read"
    return 1
  fi
  local step=$((wordy - first)) selected other
  selected=$("$pixels" count "$last_shot" "$wx" $((wordy + step - 4)) 400 8 000000 60)
  other=$("$pixels" count "$last_shot" "$wx" $((wordy - 4)) 400 8 000000 60)
  if ((step < 8 || selected < 3 * other || selected < 800)); then
    fail "the DA statement is not shown selected ($selected dark pixels on its line, $other on DB's, lines $step apart)"
    return 1
  fi
}

# File > Translate > SPICE Text File to Binary Library on a small .LIB text: the
# file dialog proposes the text's name with LBR, the library is written beside it
# with the two models outside the subcircuit and shown in its window, its first
# model with the memo written above it in the text.
case_text_to_library() {
  printf '%s\n' '* parts' '*** Quick switch' '.MODEL DQUICK D (IS=3E-15 RS=1.5)' '.MODEL QTEST NPN (BF=220)' \
    '.SUBCKT INNER 1 2' '.MODEL DHIDDEN D' '.ENDS' >"$scratch/parts.lib"
  open_text parts.lib || return 1
  translate_item t '^SPICE Text File to Binary Library$' 20 "the command opened no file dialog" || return 1
  keep_shot dialog
  local read
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  # It opens in the text's folder with the library filter (the proposed name
  # stands selected, too faint for the recognition).
  if [[ $read != *texttolibrary* || $read != *modellibrarylbr* ]]; then
    fail "the file dialog is not in the text's folder with the library filter (read: ${read:0:300})"
    return 1
  fi
  answer_file_dialog "SPICE Text File to Binary Library" "$scratch/parts.LBR" || return 1
  expect_window 'parts\.LBR' 30 "the translation showed no library window" || return 1
  if ! wait_file "$scratch/parts.LBR" 10; then
    fail "no library was written beside the text"
    return 1
  fi
  local models
  models=$(grep -a -o -E 'DQUICK|QTEST|DHIDDEN' "$scratch/parts.LBR" | sort -u | tr '\n' ' ')
  if [[ $models != "DQUICK QTEST " ]]; then
    fail "the library holds the models \"$models\", not DQUICK and QTEST alone"
    return 1
  fi
  sleep 1
  geometry "$window"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  shot
  keep_shot library
  read=$(screen_text "$wx" "$wy" "$ww" "$((wh / 3))" 11 | plain)
  for word in dquick quickswitch; do
    if [[ $read != *"$word"* ]]; then
      fail "the library window does not read \"$word\" (read: ${read:0:300})"
      return 1
    fi
  done
}

# A fresh start with no tarn.dat shows Tip of the Day over the main window with
# its heading, body and three buttons; Next changes the text; unchecking "Show
# tips at startup" and Close keeps it away on the next start.
case_tip_of_the_day() {
  rm -f "$scratch/tarn.dat"
  cp "$top/data/tip.tw8" "$scratch/data/"
  launch
  expect_window "^Tip of the Day\$" 90 "a fresh start did not show Tip of the Day" || return 1
  local tip=$window read first second
  geometry "$tip"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot tip
  on_top "$tip" "the tip" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *showtipsatstartup* || $read != *previoustip* || $read != *nexttip* ]]; then
    fail "the tip does not show its check box and three buttons (read: ${read:0:200})"
    return 1
  fi
  first=$read
  activate "$tip"
  xdotool key alt+n
  sleep 0.7
  shot
  keep_shot next
  second=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $second == "$first" || ${#second} -lt 40 ]]; then
    fail "Next Tip did not change the text (read: ${second:0:200})"
    return 1
  fi
  xdotool key alt+s
  sleep 0.3
  xdotool key alt+c
  if ! wait_for 20 eval '[[ -z $(find_window "^Tip of the Day\$") ]]'; then
    fail "Close did not close the tip"
    return 1
  fi
  wait_window "^Tarnwick" 30 || { fail "no main window after the tip"; return 1; }
  if ! quit_by_alt_f4 "$window" 60; then
    fail "the program did not end"
    return 1
  fi
  if ! grep -qi '^Show=No' "$scratch/tarn.dat" 2>/dev/null; then
    fail "tarn.dat does not keep the choice: $(grep -i -A2 '\[Tip\]' "$scratch/tarn.dat" | tr '\n' ' ')"
    return 1
  fi
  launch
  if ! wait_window "^Tarnwick" 90; then
    fail "the program did not start again: $(alive && echo "no window" || death_note)"
    return 1
  fi
  sleep 3
  if [[ -n $(find_window "^Tip of the Day\$") ]]; then
    shot
    fail "the tip showed again after Show tips at startup was unchecked"
    return 1
  fi
}

# ---- Help > General Demo ----------------------------------------------------------------------
# The demo file the build assembles beside the programs and the example it
# opens: Help > General Demo plays on a scratch copy of the RC filter (in the
# program's temporary folder), runs its analyses, ends by itself and leaves
# the data folder and tarn.dat as they were.
# The start of a demo case: the example and the demo file the build assembles
# beside the programs go into the case's program folder, the data folder's and
# tarn.dat's checksums are taken, and Help > (the demo's KEY) starts the demo.
demo_start() {
  local example=$1 key=$2
  mkdir -p "$scratch/data/examples"
  cp "$top/data/examples/$example" "$scratch/data/examples/"
  cp "$(dirname "$program")/demo.tw8" "$scratch/demo.tw8"
  demo_data=$(cd "$scratch/data" && find . -type f -exec md5sum {} + | sort)
  start_program "^Tarnwick" "no main window" || return 1
  sleep 2
  demo_settings=$(md5sum <"$scratch/tarn.dat")
  activate "$main"
  xdotool key alt+h
  sleep 0.5
  xdotool key "$key"
}

# The end of a demo case: the demo ends by itself within LIMIT seconds, the
# program lives on, and the data folder and tarn.dat are as they were.
demo_ended() {
  local limit=$1 after
  if ! wait_for "$limit" eval '! compgen -G "$scratch/tmp/tw-demo-*" >/dev/null'; then
    shot
    fail "the demo did not end by itself: $(alive && echo "still playing" || death_note)"
    return 1
  fi
  if ! alive; then
    fail "the program ended with the demo: $(death_note)"
    return 1
  fi
  shot
  keep_shot ended
  after=$(cd "$scratch/data" && find . -type f -exec md5sum {} + | sort)
  if [[ $after != "$demo_data" ]]; then
    fail "the demo changed the data folder: $(diff <(echo "$demo_data") <(echo "$after") | head -5 | tr '\n' ' ')"
    return 1
  fi
  if [[ $(md5sum <"$scratch/tarn.dat") != "$demo_settings" ]]; then
    fail "the demo wrote tarn.dat"
    return 1
  fi
}

# A demo started (demo_start's example and key) up to the file `made` that it
# writes into its scratch folder within `limit` seconds; `missing` says what
# is wrong when it does not.
demo_made() {
  local example=$1 key=$2 made=$3 limit=$4 missing=$5
  demo_start "$example" "$key" || return 1
  if ! wait_for "$limit" eval 'compgen -G "$scratch/tmp/tw-demo-*/$made" >/dev/null'; then
    shot
    fail "$missing: $(alive && echo "none" || death_note)"
    return 1
  fi
}

# The General Demo started, up to the scratch copy of the RC filter it opens.
general_demo_opened() {
  demo_made rc-filter.cir g rc-filter.cir 30 "Help > General Demo opened no scratch copy of the RC filter"
}

case_general_demo() {
  general_demo_opened || return 1
  sleep 12
  shot
  keep_shot playing
  demo_ended 180
}

# ---- Ctrl+Break ends a demo ----------------------------------------------------------------------
# Ctrl+Break typed on the keyboard while the General Demo plays ends it at once,
# as Esc does: the scratch folder goes (long before the demo's own end, a
# minute on), the program lives on, and the data folder and tarn.dat are as
# they were.
case_demo_ctrl_break() {
  general_demo_opened || return 1
  sleep 2
  xdotool key ctrl+Break
  demo_ended 15
}

# ---- Help > IBIS Demo ---------------------------------------------------------------------------
# The demo translates a scratch copy of the shipped line-driver.ibs in the IBIS
# to SPICE dialog, shows the library it writes and runs the library's test
# circuit; it plays to its end by itself and leaves the data folder and
# tarn.dat as they were. A click of the user's while it plays changes nothing.
case_ibis_demo() {
  demo_made line-driver.ibs i line-driver.lib 60 "Help > IBIS Demo wrote no library of the scratch copy" || return 1
  # The user's hand on the mouse: held back while the demo plays.
  xdotool mousemove 400 300 click 3
  sleep 6
  shot
  keep_shot translated
  # The library's test circuit in its transient run.
  sleep 8
  shot
  keep_shot running
  demo_ended 240
}

# ---- Help > User's Guide without the manual ---------------------------------------------------
# The case's program folder holds the programs but not the manuals the build
# lays out beside them: Help > User's Guide shows the message that names
# UG.PDF and where to download it, opens no viewer, and OK leaves the program
# running.
case_manual_missing() {
  start_program "^Tarnwick" "no main window" || return 1
  local read
  activate "$main"
  xdotool key alt+h
  sleep 0.5
  dialog_by_key "Error$" 20 "Help > User's Guide without UG.PDF showed no message" 30 xdotool key u || return 1
  local box=$window
  keep_shot message
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *manualugpdf* || $read != *tarnwickorgmanuals* ]]; then
    fail "the message does not name UG.PDF and the address (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  activate "$box"
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "Error$") ]]'; then
    fail "OK did not close the message"
    return 1
  fi
  if ! alive; then
    fail "the program ended after the message: $(death_note)"
    return 1
  fi
}

# ---- Help > Reference Manual with the manual beside the program --------------------------------
# The built RM.PDF beside the case's programs: Help > Reference Manual hands
# its full path to the desktop's opener (an xdg-open of the case's own, first
# on the PATH, that writes down what it was given) and shows no message.
case_manual_opens() {
  [[ -s $build/app/RM.PDF ]] || { fail "the build made no RM.PDF"; return 1; }
  cp "$build/app/RM.PDF" "$scratch/RM.PDF"
  mkdir -p "$scratch/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/opened"\n' "$scratch" > "$scratch/bin/xdg-open"
  chmod +x "$scratch/bin/xdg-open"
  PATH="$scratch/bin:$PATH" launch
  expect_window "^Tarnwick" 90 "no main window" || return 1
  activate "$window"
  xdotool key alt+h
  sleep 0.5
  xdotool key r
  if ! wait_for 20 test -s "$scratch/opened"; then
    shot
    fail "Help > Reference Manual did not reach the desktop's opener: $(alive && echo "nothing opened" || death_note)"
    return 1
  fi
  local opened
  opened=$(cat "$scratch/opened")
  if [[ $opened != "$scratch/RM.PDF" && $opened != "file://$scratch/RM.PDF" ]]; then
    fail "the opener was given \"$opened\", not $scratch/RM.PDF"
    return 1
  fi
  sleep 1
  if [[ -n $(find_window "Error$") ]]; then
    shot
    fail "a message showed although the manual was opened"
    return 1
  fi
}

# ---- the plot's Properties sheet ------------------------------------------------------------
# After a stepped RC transient, F10 opens "Properties" in front of the plot;
# unchecking "Show" of the second curve and OK takes its colour off the plot;
# 0 and 5m typed as the X range end the X scale at 5.000m; the sheet reopens
# on the page used last; the limits dialog's "Properties..." opens it too, and
# Esc closes it without changes.
case_plot_properties() {
  printf 'Stepped RC\nV1 IN 0 PULSE(0 1 0 1N 1N 4M 8M)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.05M 10M\n.PLOT TRAN V(IN) V(OUT)\n.STEP R1 LIST 1K 2K\n.END\n' >"$scratch/steps.ckt"
  launch steps.ckt /T
  press_run && wait_plot || return 1
  keep_shot plot
  local sheet red read before
  red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 40)
  if ((red < 200)); then
    fail "the plot shows no V(OUT) curve in red before the sheet ($red pixels)"
    return 1
  fi
  activate "$main"
  release_modifiers
  dialog_by_key "^Properties\$" 30 "F10 did not open the Properties sheet" 20 xdotool key F10 || return 1
  sheet=$window
  keep_shot sheet
  on_top "$sheet" "the Properties sheet" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *show* || $read != *plotgroup* || $read != *scalesandformats* ]]; then
    fail "the Plot page does not show Show, Plot Group and the Scales and Formats tab (read: ${read:0:160})"
    return 1
  fi
  # The curve list has the focus: the second curve, then "Show" off and OK.
  xdotool key Down
  sleep 0.3
  if ! ocr_word show "$wx" "$wy" "$ww" "$wh"; then
    fail "the Show box was not found on the Plot page"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.3
  shot
  keep_shot unchecked
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Properties\$") ]]'; then
    fail "OK did not close the sheet: $(alive && echo "still open" || death_note)"
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot hidden
  before=$red
  red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 40)
  if ((red * 10 > before)); then
    fail "V(OUT) still shows in red after Show was unchecked ($red of $before pixels)"
    return 1
  fi
  # The X range on the Scales and Formats page: its X low and high edits
  # follow the curve list in the tab order.
  activate "$main"
  xdotool key F10
  wait_window "^Properties\$" 30 || { fail "F10 did not open the sheet again"; return 1; }
  sheet=$window
  activate "$sheet"
  xdotool key ctrl+Tab
  sleep 0.5
  xdotool key Tab
  xdotool type --delay 50 "0"
  xdotool key Tab Tab
  xdotool type --delay 50 "5m"
  sleep 0.3
  shot
  keep_shot range
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Properties\$") ]]'; then
    fail "OK did not close the sheet after the range: $(alive && echo "still open" || death_note)"
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot ranged
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *5000m* ]]; then
    fail "the X scale does not end at 5.000m after the range edit (read: ${read:0:200})"
    return 1
  fi
  # Reopened, the sheet shows the page used last; Esc closes it unchanged.
  activate "$main"
  xdotool key F10
  wait_window "^Properties\$" 30 || { fail "F10 did not open the sheet a third time"; return 1; }
  sheet=$window
  geometry "$sheet"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot reopened
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *rangelow* || $read != *boldgridspacing* ]]; then
    fail "the sheet did not reopen on the Scales and Formats page (read: ${read:0:160})"
    return 1
  fi
  # A range typed and then Esc: the sheet closes and the plot keeps its scale.
  xdotool key Tab Tab Tab
  xdotool type --delay 50 "3m"
  sleep 0.3
  close_sheet "$sheet" "^Properties\$" || return 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot escaped
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *5000m* || $read == *3000m* ]]; then
    fail "Esc did not leave the X scale ending at 5.000m (read: ${read:0:200})"
    return 1
  fi
  # The limits dialog's "Properties..." opens the same sheet.
  if [[ -z $(find_window "Analysis Limits") ]]; then
    activate "$main"
    xdotool key F9
    wait_window "Analysis Limits" 30 || { fail "F9 did not bring the limits dialog back"; return 1; }
  fi
  dialog=$(find_window "Analysis Limits")
  xdotool windowmove --sync "$dialog" 40 40 >/dev/null 2>&1
  activate "$dialog"
  geometry "$dialog"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot limits
  if ! ocr_word properties "$wx" "$wy" "$ww" "$wh"; then
    fail "the limits dialog's Properties button was not found"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  expect_window "^Properties\$" 30 "the limits dialog's Properties... did not open the sheet" || return 1
  sheet=$window
  geometry "$sheet"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot from-limits
  close_sheet "$sheet" "^Properties\$" || return 1
  # A double click on the plot away from any object opens it as well.
  main=$(find_window "^Tarnwick")
  activate "$main"
  geometry "$main"
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 3)) click --repeat 2 --delay 80 1
  expect_window "^Properties\$" 30 "a double click on the plot did not open the sheet" || return 1
  close_sheet "$window" "^Properties\$" || return 1
  alive || { fail "the program died closing the sheet: $(death_note)"; return 1; }
}

# The sheet's FFT, Header and Numeric Output pages after a transient: each tab
# shows its page, and a delimiter chosen on the Header page is kept by OK.
case_plot_properties_output() {
  printf 'RC\nV1 IN 0 PULSE(0 1 0 1N 1N 4M 8M)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.05M 10M\n.PLOT TRAN V(OUT)\n.END\n' >"$scratch/rc.ckt"
  launch rc.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  xdotool key F10
  expect_window "^Properties\$" 30 "F10 did not open the Properties sheet" || return 1
  local sheet=$window read tab want
  for tab in fft header numeric; do
    geometry "$sheet"
    wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
    if ! ocr_word "$tab" "$wx" "$wy" "$ww" "$wh"; then
      fail "the sheet has no $tab tab"
      return 1
    fi
    xdotool mousemove "$wordx" "$wordy" click 1
    sleep 0.5
    shot
    keep_shot "$tab"
    read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
    case $tab in
      fft) want=uppertimelimit ;;
      header) want=semicolon ;;
      numeric) want=includewaveformvalues ;;
    esac
    if [[ $read != *"$want"* ]]; then
      fail "the $tab page does not read $want (read: ${read:0:200})"
      return 1
    fi
  done
  close_sheet "$sheet" "^Properties\$" || return 1
  alive || { fail "the program died closing the sheet: $(death_note)"; return 1; }
}

# The sheet's Colors, Fonts, and Lines page: the first curve (blue) given the
# red button turns red in the plot.
case_plot_properties_colors() {
  printf 'RC\nV1 IN 0 PULSE(0 1 0 1N 1N 4M 8M)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.05M 10M\n.PLOT TRAN V(IN) V(OUT)\n.END\n' >"$scratch/rc.ckt"
  launch rc.ckt /T
  press_run && wait_plot || return 1
  keep_shot plot
  local sheet blue red left top right bottom read
  blue=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" 0000FF 40)
  red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 40)
  if ((blue < 200 || red < 200)); then
    fail "the plot does not show V(IN) in blue and V(OUT) in red ($blue blue, $red red pixels)"
    return 1
  fi
  activate "$main"
  release_modifiers
  dialog_by_key "^Properties\$" 30 "F10 did not open the Properties sheet" 20 xdotool key F10 || return 1
  sheet=$window
  if ! ocr_word colors "$wx" "$wy" "$ww" "$wh"; then
    fail "the sheet has no Colors, Fonts, and Lines tab"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  geometry "$sheet"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot page
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *curveline* || $read != *plotall* ]]; then
    fail "the page does not show the curve's Curve Line colours and Plot All (read: ${read:0:200})"
    return 1
  fi
  # The page opens on the first curve; the first grid's red button is the
  # left one of the two grids' red buttons.
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 6)
  if [[ -z $left || $left -lt 0 ]]; then
    fail "the page shows no red colour button"
    return 1
  fi
  xdotool mousemove $((left + 3)) $((top + 3)) click 1
  sleep 0.5
  shot
  keep_shot red-chosen
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Properties\$") ]]'; then
    fail "OK did not close the sheet: $(alive && echo "still open" || death_note)"
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot recoloured
  local blueAfter redAfter
  blueAfter=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" 0000FF 40)
  redAfter=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 40)
  if ((blueAfter * 5 > blue || redAfter < red + blue / 2)); then
    fail "V(IN) did not turn red ($blue blue, $red red before; $blueAfter blue, $redAfter red after)"
    return 1
  fi
  alive || { fail "the program died after the sheet: $(death_note)"; return 1; }
  # V(IN)'s name and Y scale kept the default text colour, the plot's own blue:
  # they show in the curve's new red, not in olive (blue's inverse).
  # The frame's top and bottom edges are its first and last black rows (the
  # pulse runs along its left and bottom edges, so plot_frame does not find it).
  local rows where region olive redText
  rows=($("$pixels" rows "$last_shot" "$wx" "$wy" "$ww" "$wh" 000000 40))
  ft=${rows[0]:-0} fb=${rows[-1]:-0}
  read -r fl _ fr _ < <("$pixels" colourbox "$last_shot" "$wx" "$ft" "$ww" 1 000000 40)
  if ((fb < ft + 50)) || [[ -z $fr ]] || ((fr < fl + 100)); then
    fail "no plot frame found after the sheet (rows ${rows[*]})"
    return 1
  fi
  for where in "scale:$wx $ft $((fl - wx)) $((fb - ft))" "legend:$fl $((fb + 1)) $((fr - fl)) $((wy + wh - fb - 1))"; do
    region=${where#*:}
    olive=$("$pixels" count "$last_shot" $region 808000 40)
    redText=$("$pixels" count "$last_shot" $region FF0000 40)
    if ((olive > 0 || redText < 40)); then
      fail "the ${where%%:*} region shows $olive olive and $redText red pixels: a recoloured curve's text is not in its colour"
      return 1
    fi
  done
}

# The sheet's Save Curves page: the chosen curve saved with its own points
# into the circuit's waveform file.
case_plot_properties_save() {
  printf 'RC\nV1 IN 0 PULSE(0 1 0 1N 1N 4M 8M)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.05M 10M\n.PLOT TRAN V(OUT)\n.END\n' >"$scratch/rc.ckt"
  rm -f "$scratch/rc.USR"
  launch rc.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  dialog_by_key "^Properties\$" 30 "F10 did not open the Properties sheet" 20 xdotool key F10 || return 1
  local sheet=$window word
  # The tabs overflow the sheet's width: Ctrl+Tab walks to the page
  # (Plot, Scales and Formats, Colors, FFT, Header, Numeric Output, Save Curves).
  activate "$sheet"
  xdotool key --delay 300 ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
  sleep 0.5
  geometry "$sheet"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot page
  if ! ocr_word_before actual data "$wx" "$wy" "$ww" "$wh"; then
    fail "Ctrl+Tab did not reach the Save Curves page (read: $(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain | head -c 200))"
    return 1
  fi
  # The list's first item lies just below its group's "Curves" label, the
  # first "Curves" of the sheet's left half (the page's tab is further right).
  if ! ocr_word curves "$wx" "$wy" $((ww / 2)) "$wh"; then
    fail "the page has no Curves list (read: $(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain | head -c 200))"
    return 1
  fi
  wordx=$((wordx + 10)) wordy=$((wordy + 19))
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  geometry "$sheet"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  # Save sits midway between Browse... and Delete.
  local browsex
  if ! ocr_word browse "$wx" "$wy" "$ww" "$wh"; then
    fail "the page shows no Browse... button"
    return 1
  fi
  browsex=$wordx
  if ! ocr_word delete "$wx" "$wy" "$ww" "$wh"; then
    fail "the page shows no Delete button"
    return 1
  fi
  wordx=$(((browsex + wordx) / 2))
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 1
  shot
  keep_shot saved
  if ! wait_for 20 eval '[[ -s $scratch/rc.USR ]]'; then
    fail "Save wrote no rc.USR: $(alive && ls "$scratch" | tr '\n' ' ' || death_note)"
    return 1
  fi
  local count
  count=$(sed -n 's/^Data Point Count=//p' "$scratch/rc.USR" | tr -d '\r')
  if ! grep -q '^Label=V(OUT) vs T' "$scratch/rc.USR" || [[ -z $count ]] || ((count < 100)); then
    fail "rc.USR does not hold V(OUT) vs T with its points: $(head -c 400 "$scratch/rc.USR")"
    return 1
  fi
  close_sheet "$sheet" "^Properties\$" || return 1
  alive || { fail "the program died after the sheet: $(death_note)"; return 1; }
}

# An AC run's plot switched to Polar from the Plot page: the low-pass's
# response is drawn as a half circle in the complex plane.
case_plot_properties_polar() {
  printf 'Low-pass\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 159.155N\n.AC DEC 20 10 100K\n.PLOT AC V(OUT)\n.END\n' >"$scratch/lowpass.ckt"
  launch lowpass.ckt /A
  press_run && wait_plot || return 1
  keep_shot rectangular
  local sheet blue
  activate "$main"
  release_modifiers
  xdotool key F10
  expect_window "^Properties\$" 30 "F10 did not open the Properties sheet" || return 1
  sheet=$window
  # From the curve list to the plot type: title, Auto, Show, plot group, plot type.
  xdotool key Tab Tab Tab Tab Tab
  sleep 0.3
  xdotool key Down
  sleep 0.5
  geometry "$sheet"
  shot
  keep_shot sheet
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Properties\$") ]]'; then
    fail "OK did not close the sheet: $(alive && echo "still open" || death_note)"
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot polar
  blue=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" 0000FF 40)
  if ((blue < 200)); then
    fail "the polar plot shows no curve ($blue blue pixels)"
    return 1
  fi
  alive || { fail "the program died drawing the polar plot: $(death_note)"; return 1; }
}

# ---- Options > Preferences -----------------------------------------------------------------
# Ctrl+Shift+P opens "Preferences" with its tabs; each page shows its controls
# (a picture of each is kept); a palette button opens the colour chooser; OK
# closes the sheet and the settings file is written.
case_preferences_sheet() {
  start_program "^Tarnwick" "the main window did not open" || return 1
  local sheet read page left top right bottom chooser
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  find "$scratch" -iname tarn.dat -delete
  activate "$main"
  release_modifiers
  dialog_by_key "^Preferences\$" 30 "Ctrl+Shift+P did not open the Preferences sheet" 30 xdotool key ctrl+shift+p || return 1
  sheet=$window
  on_top "$sheet" "the Preferences sheet" || return 1
  # Each page, with a word of its own that must show.
  local pages=("options selectmode" "palette default" "format analysisplottags" "statusbar track"
    "maintoolbar showtoolbar" "componentpalettes palette9" "autosave minutes" "warnings allon" "style delete")
  local first=1
  for page in "${pages[@]}"; do
    set -- $page
    if ((first == 0)); then
      activate "$sheet"
      xdotool key ctrl+Tab
      sleep 1
    fi
    first=0
    shot
    keep_shot "$1"
    read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
    if [[ $read != *"$2"* ]]; then
      mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-$1.png" 2>/dev/null
      fail "the $1 page does not show \"$2\" ($shots/$case_name-$1.png; read: ${read:0:200})"
      return 1
    fi
    if [[ $1 == palette ]]; then
      # Entry 16's button (its default colour) opens the colour chooser.
      read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$wx" "$wy" "$ww" "$wh" 5A91AB 6)
      if [[ -z ${left:-} ]]; then
        fail "the palette page shows no button in entry 16's colour"
        return 1
      fi
      xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
      if ! wait_for 20 eval '[[ -n $(find_window "Select Colou?r") ]]'; then
        shot
        fail "a click on a palette button did not open the colour chooser"
        return 1
      fi
      chooser=$(find_window "Select Colou?r")
      shot
      keep_shot chooser
      activate "$chooser"
      xdotool key Escape
      if ! wait_for 10 eval '[[ -z $(find_window "Select Colou?r") ]]'; then
        fail "the colour chooser did not close"
        return 1
      fi
    fi
  done
  activate "$sheet"
  xdotool key Return
  if ! wait_for 20 eval '[[ -z $(find_window "^Preferences\$") ]]'; then
    fail "OK did not close the sheet: $(alive && echo "still open" || death_note)"
    return 1
  fi
  alive || { fail "the program died closing the sheet: $(death_note)"; return 1; }
  if ! wait_for 10 eval '[[ -n $(find "$scratch" -iname tarn.dat -size +0) ]]'; then
    fail "the settings file was not written after the sheet closed"
    return 1
  fi
}

# ---- the tool-bar customisation pages of Options > Preferences -------------------------------
# The Main Tool Bar page lists a group's buttons as drawn buttons with their
# texts and check marks; its Component group shows the palette buttons'
# pictures and the chosen button's name and enlarged picture. The Component
# Palettes page shows nine framed rows, each with its palette's name.
case_toolbar_pages() {
  start_program "^Tarnwick" "the main window did not open" || return 1
  local sheet read tab
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  release_modifiers
  dialog_by_key "^Preferences\$" 30 "Ctrl+Shift+P did not open the Preferences sheet" 30 xdotool key ctrl+shift+p || return 1
  sheet=$window
  # The Main Tool Bar page is the fifth tab.
  for tab in 1 2 3 4; do
    activate "$sheet"
    xdotool key ctrl+Tab
    sleep 0.5
  done
  sleep 1
  shot
  keep_shot main_page
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in showbutton showtoolbar allon alloff; do
    if [[ $read != *"$word"* ]]; then
      fail "the Main Tool Bar page does not show \"$word\" (read: ${read:0:200})"
      return 1
    fi
  done
  # The File group's buttons read with their texts.
  if [[ $read != *new* ]]; then
    fail "the File group's button list shows no \"New\" item (read: ${read:0:200})"
    return 1
  fi
  # The Component group, the third line of the group list: its items are the
  # palette buttons, named after their parts.
  # The selected File line is the blue bar at the list's top; Component is two lines below.
  local left top right bottom
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$wx" "$wy" $((ww / 3)) $((wh / 2)) 3190CC 24)
  [[ -n ${bottom:-} ]] || { fail "no selected line in the group list"; return 1; }
  xdotool mousemove $(((left + right) / 2)) $((top + (bottom - top + 1) * 5 / 2)) click 1
  sleep 1
  shot
  keep_shot component_group
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *resistor* || $read != *capacitor* || $read != *browse* ]]; then
    fail "the Component group does not list the Resistor and Capacitor buttons with Browse (read: ${read:0:200})"
    return 1
  fi
  activate "$sheet"
  xdotool key ctrl+Tab
  sleep 1
  shot
  keep_shot palettes_page
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  for word in palette1 palette9 analog digital show; do
    if [[ $read != *"$word"* ]]; then
      fail "the Component Palettes page does not show \"$word\" (read: ${read:0:200})"
      return 1
    fi
  done
  activate "$sheet"
  xdotool key Escape
  if ! wait_for 20 eval '[[ -z $(find_window "^Preferences\$") ]]'; then
    fail "Escape did not close the sheet: $(alive && echo "still open" || death_note)"
    return 1
  fi
  alive || { fail "the program died closing the sheet: $(death_note)"; return 1; }
}

# ---- a component palette: Ctrl+1 shows the shipped "Analog" palette ---------------------------
# The shipped library puts the everyday parts on palette 1: Ctrl+1 shows the
# palette docked beside the schematic as a list of their names; choosing Resistor in
# it puts the schematic in Component mode with a resistor following the
# pointer, and a click places it.
case_component_palette() {
  xdotool mousemove 1279 1023
  start_program "^Tarnwick" "the main window did not open" || return 1
  local read
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the main window did not settle"; return 1; }
  shot
  local before=$last_shot
  key_to "$main" ctrl+1
  sleep 1.5
  shot
  keep_shot palette
  read=$(screen_text "$wx" "$wy" 360 "$wh" 11 | plain)
  if [[ $read != *resistor* || $read != *capacitor* || $read != *ground* ]]; then
    fail "Ctrl+1 did not show the Analog palette with its parts (read: ${read:0:200})"
    return 1
  fi
  # Docked, the palette has no window caption: its name heads it, readable on the
  # screen above its list.
  local title
  title=$(awk -F'\t' '$5 == "label" && $6 == "Analog" {print $1, $2; exit}' "$last_shot.tsv")
  if [[ -z $title ]]; then
    fail "the docked Analog palette shows no title (controls: $(controls_in "$wx" "$wy" 360 "$wh" | head -5 | tr '\n' ' '))"
    return 1
  fi
  read=$(ocr "${title% *}" "${title#* }" 120 24 7 | plain)
  if [[ $read != *analog* ]]; then
    fail "the docked palette's title does not read \"Analog\" on the screen (read: \"$read\")"
    return 1
  fi
  # The palette's first line, Resistor: the first band of ink on the list's white.
  local bands found left top right bottom
  # Below the menu bar (whose corner icon holds white too).
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$wx" $((wy + 24)) 100 400 FFFFFF 2)
  [[ -n ${bottom:-} ]] || { fail "no white list at the window's left"; return 1; }
  bands=($("$pixels" bands "$last_shot" $((left + 2)) $((top + 1)) $((right - left - 4)) $((bottom - top - 2)) FFFFFF 60 |
    awk '{print $1, $2}'))
  [[ ${#bands[@]} -ge 2 ]] || { fail "no lines of text in the palette's list"; return 1; }
  found=$(((bands[0] + bands[1]) / 2))
  xdotool mousemove $((wx + 40)) "$found" click 1
  sleep 0.8
  local px=$((wx + ww / 2 + 100)) py=$((wy + wh / 2)) blue
  part_follows_pointer "$px" "$py" "choosing Resistor in the palette" || return 1
}

# ---- the stage ----------------------------------------------------------------------------
# ---- the Shape Editor: a new shape drawn with the mouse and saved ---------------------------
# Starts the program and opens Windows > Shape Editor, which becomes `editor`,
# active and settled (its client area in wx wy ww wh); fails the case (1) when
# it does not open.
open_shape_editor() {
  start_program "^Tarnwick" "the main window did not open" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  xdotool key alt+w
  sleep 0.5
  xdotool key h
  expect_window "^Shape Editor\$" 30 "Windows > Shape Editor did not open the editor" || return 1
  editor=$window
  activate "$editor"
  geometry "$editor"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
}

# Windows > Shape Editor; Add names a new shape, the Rect tool draws a box by
# dragging in the drawing area (shown selected, in red), and Close saves the
# library after its prompt: the shape library file then holds the new shape.
case_shape_editor() {
  local main editor x y before
  open_shape_editor || return 1
  xdotool key alt+a
  if ! wait_window "^New Shape Name:\$" 20; then
    shot
    fail "Add did not ask for the new shape's name"
    return 1
  fi
  activate "$window"
  xdotool type --delay 20 "DeskBox"
  xdotool key Return
  sleep 0.5
  activate "$editor"
  xdotool key alt+t
  sleep 0.3
  # A point well inside the drawing area, which fills the dialog right of its shape list.
  x=$((wx + ww * 45 / 100)) y=$((wy + wh * 35 / 100))
  before=$("$pixels" count "$last_shot" "$x" "$y" 200 160 FF0000 60)
  xdotool mousemove "$x" "$y" mousedown 1
  sleep 0.2
  xdotool mousemove $((x + 60)) $((y + 50))
  sleep 0.2
  xdotool mousemove $((x + 130)) $((y + 110))
  sleep 0.2
  xdotool mouseup 1
  xdotool mousemove $((wx + ww - 5)) $((wy + 5))
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the editor did not settle after drawing" || return 1
  cp "$last_shot" "$scratch/drawn.xwd"
  if (($("$pixels" count "$last_shot" "$x" "$y" 200 160 FF0000 60) < before + 200)); then
    fail "no selected rectangle shows where the mouse drew one"
    return 1
  fi
  # An arc below the rectangle: the Arc tool draws the part of the ellipse
  # from the press corner round to the release corner.
  local ax=$x ay=$((y + 170)) arc_before
  arc_before=$("$pixels" count "$last_shot" "$ax" "$ay" 200 150 FF0000 60)
  activate "$editor"
  xdotool key alt+r
  sleep 0.3
  xdotool mousemove "$ax" "$ay" mousedown 1
  sleep 0.2
  xdotool mousemove $((ax + 70)) $((ay + 50))
  sleep 0.2
  xdotool mousemove $((ax + 150)) $((ay + 110))
  sleep 0.2
  xdotool mouseup 1
  xdotool mousemove $((wx + ww - 5)) $((wy + 5))
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the editor did not settle after drawing an arc" || return 1
  cp "$last_shot" "$scratch/arc.xwd"
  if (($("$pixels" count "$last_shot" "$ax" "$ay" 200 150 FF0000 60) < arc_before + 100)); then
    fail "no arc shows where the mouse drew one"
    return 1
  fi
  touch "$scratch/before-save"
  activate "$editor"
  xdotool key alt+c
  sleep 1
  xdotool key Return
  if ! wait_for 20 sh -c "find '$scratch' -name '*.shp' -newer '$scratch/before-save' | grep -q ."; then
    shot
    fail "closing the editor with Yes did not write the shape library: $(alive && echo "no file" || death_note)"
    return 1
  fi
  if ! find "$scratch" -name '*.shp' -newer "$scratch/before-save" -exec grep -l DeskBox {} + | grep -q .; then
    fail "the written shape library lacks the new shape DeskBox"
    return 1
  fi
  if [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]]; then
    mkdir -p "$shots"
    convert "xwd:$scratch/drawn.xwd" "$shots/shape_editor-drawn.png" 2>/dev/null
    convert "xwd:$scratch/arc.xwd" "$shots/shape_editor-arc.png" 2>/dev/null
  fi
}

# ---- Closing maximised windows with Ctrl+F4 ------------------------------------------------------
# Over a stepped run's plot, a performance window and then the F5 text window
# open maximised. Ctrl+F4 closes the text window and leaves the performance
# window maximised and active (its name in the main title); Ctrl+F4 again
# closes that one too, leaving the analysis window maximised.
case_close_maximised() {
  printf 'stepped rc\nV1 IN 0 PULSE(0 3 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 10U 10M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n' \
    >"$scratch/steprc.ckt"
  launch steprc.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+t p a
  # The new window keeps only when its Properties sheet ends with OK.
  expect_window "^Properties\$" 30 "Add Performance Window opened no Properties sheet" || return 1
  key_to "$window" Return
  sleep 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  local title
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title != *"Performance:"* ]]; then
    fail "Add Performance Window opened no window captioned Performance: (title \"$title\")"
    return 1
  fi
  activate "$main"
  xdotool key F5
  expect_window "^Numeric Output\$" 20 "F5 opened no Numeric Output dialog in the performance window" || return 1
  key_to "$window" Return
  sleep 1
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title == *"Performance:"* ]]; then
    fail "F5 showed no text window over the performance window (title \"$title\")"
    return 1
  fi
  activate "$main"
  xdotool key ctrl+F4
  sleep 1
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the frame did not settle after Ctrl+F4" || return 1
  keep_shot after-close
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title != *"Performance:"* ]]; then
    shot
    fail "Ctrl+F4 on the maximised text window left the performance window neither maximised nor active (title \"$title\")"
    return 1
  fi
  check_curves blue || return 1
  activate "$main"
  xdotool key ctrl+F4
  sleep 1
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot after-second-close
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title == *"Performance:"* ]]; then
    fail "Ctrl+F4 did not close the performance window (title \"$title\")"
    return 1
  fi
  if [[ $title != *"[Transient Analysis]"* ]]; then
    fail "after Ctrl+F4 the analysis window is not the maximised active child (title \"$title\")"
    return 1
  fi
  alive || { fail "the program ended: $(death_note)"; return 1; }
}

# ---- Performance window: one point per stepped run ---------------------------------------------
# An RC step with R1 stepped 1k, 2k, 3k; Transient > Performance Windows > Add
# Performance Window... opens a maximised window captioned "Performance:"
# whose curve (the rise time from 1 V to 2 V of the 3 V step, one point per
# resistor) is drawn in the analysed curve's colour across the plot.
case_performance_window() {
  printf 'stepped rc\nV1 IN 0 PULSE(0 3 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 10U 10M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n' \
    >"$scratch/steprc.ckt"
  launch steprc.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+t p a
  # The new window's Properties sheet opens on its Plot page: Add there gives
  # a second curve, which measures the half level when its text is typed.
  expect_window "^Properties\$" 30 "Add Performance Window opened no Properties sheet" || return 1
  local sheet=$window pages
  activate "$sheet"
  geometry "$sheet"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  pages=$(screen_text "$wx" "$wy" "$ww" 40 6 | plain)
  if [[ $pages != *plot* || $pages != *scales* || $pages != *colors* || $pages != *tool* ]]; then
    fail "the performance window's sheet lacks its pages (read: \"$(cut -c1-200 <<<"$pages")\")"
    return 1
  fi
  shot
  if ! ocr_word add "$wx" "$wy" "$ww" "$wh"; then
    fail "the performance window's Plot page shows no Add button"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  # The text of what to plot stands right of the Get button.
  shot
  if ! ocr_word get "$wx" "$wy" "$ww" "$wh"; then
    fail "the performance window's Plot page shows no Get button"
    return 1
  fi
  xdotool mousemove $((wordx + 120)) "$wordy" click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "X_Level(V(OUT),1,1,1.5)"
  sleep 0.5
  shot
  keep_shot sheet-add
  activate "$sheet"
  xdotool key Return
  sleep 1
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the performance window did not settle" || return 1
  keep_shot performance
  local title
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title != *"Performance:"* ]]; then
    local read
    read=$(screen_text "$wx" "$wy" "$ww" 60 6 | plain)
    if [[ $read != *performance* ]]; then
      fail "Add Performance Window opened no window captioned Performance: (title \"$title\", read: \"$(cut -c1-120 <<<"$read")\")"
      return 1
    fi
  fi
  check_curves blue
  # Cursor mode: the readout under the plot shows the cursors' values, and
  # the arrow key moves the left cursor to the next resistor's point.
  local ly=$((wy + wh * 88 / 100)) lh=$((wh * 12 / 100)) before after moved
  before=$(ocr "$wx" "$ly" "$ww" "$lh" | digits)
  activate "$main"
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
  xdotool key F8
  sleep 0.5
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the performance window did not settle in cursor mode" || return 1
  keep_shot cursors
  after=$(ocr "$wx" "$ly" "$ww" "$lh" | digits)
  if ((after < before + 6)); then
    fail "cursor mode shows no readout under the performance plot ($before digits read before, $after after)"
    return 1
  fi
  moved="$scratch/cursors.xwd"
  cp "$last_shot" "$moved"
  xdotool key Right
  sleep 0.5
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the performance window did not settle after Right" || return 1
  keep_shot cursor-right
  if (($("$pixels" diff "$moved" "$last_shot" "$wx" "$ly" "$ww" "$lh" 40) < 20)); then
    fail "Right left the readout of the performance window's cursors as it was"
    return 1
  fi
  # Go to X: the sheet opens beside the plot and its Left button moves the
  # left cursor to the resistor typed, so the readout changes again.
  local px=$wx py=$wy pw=$ww ph=$wh
  cp "$last_shot" "$moved"
  xdotool key ctrl+shift+x
  expect_window "^Go To X\$" 20 "Shift+Ctrl+X opened no Go To X sheet in the performance window" || return 1
  activate "$window"
  xdotool key ctrl+a
  xdotool type --delay 60 "3k"
  geometry "$window"
  shot
  local gx=$((wx + ww / 4)) gy=$((wy + wh - 20))
  ocr_word left "$wx" $((wy + wh * 3 / 4)) "$ww" $((wh / 4)) && gx=$wordx gy=$wordy
  xdotool mousemove "$gx" "$gy" click 1
  sleep 0.5
  xdotool key Escape
  sleep 0.5
  geometry "$main"
  wait_settled 30 "$px" "$py" "$pw" "$ph" || true
  keep_shot go-to-x
  if (($("$pixels" diff "$moved" "$last_shot" "$px" "$ly" "$pw" "$lh" 40) < 20)); then
    fail "Go To X 3k with Left left the performance window's readout as it was"
    return 1
  fi
  # Scope > Go to Branch... is offered in the performance window: its sheet
  # opens on the Cases page (one branch here: R1 lies along X).
  activate "$main"
  release_modifiers
  dialog_by_key "^Go To Branch\$" 20 "Scope > Go to Branch... opened no Go To Branch sheet in the performance window" 20 xdotool key --delay 300 alt+s h || return 1
  local branch=$window
  keep_shot go-to-branch
  on_top "$branch" "the Go To Branch sheet" || return 1
  key_to "$branch" Escape
  if ! wait_for 20 window_gone "$branch"; then
    shot
    fail "Esc left the Go To Branch sheet open: $(alive && echo "still there" || death_note)"
    return 1
  fi
  # F10 opens the window's sheet again; Esc leaves it as it was.
  activate "$main"
  xdotool mousemove $((px + pw / 2)) $((py + ph / 2)) click 1
  sleep 0.3
  xdotool key F10
  expect_window "^Properties\$" 20 "F10 opened no Properties sheet in the performance window" || return 1
  activate "$window"
  geometry "$window"
  shot
  pages=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $pages != *whattoplot* ]]; then
    fail "F10 in the performance window opened another sheet (read: \"$(cut -c1-200 <<<"$pages")\")"
    return 1
  fi
  # Its Scales and Formats page holds an Auto Scale box per axis.
  if ocr_word scales "$wx" "$wy" "$ww" 40; then
    xdotool mousemove "$wordx" "$wordy" click 1
    sleep 0.5
    shot
    keep_shot performance-scales
    pages=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
    if [[ $pages != *autoscale* ]]; then
      fail "the performance window's Scales and Formats page shows no Auto Scale boxes (read: \"$(cut -c1-200 <<<"$pages")\")"
      return 1
    fi
  fi
  xdotool key Escape
  sleep 0.5
  # Scale mode: a box dragged over the left half of the plot zooms into it,
  # so the X scale's numbers change.
  local scale_before scale_after
  xdotool key F7
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  scale_before=$(ocr "$wx" $((wy + wh * 90 / 100)) "$ww" $((wh * 5 / 100)) | digits)
  cp "$last_shot" "$moved"
  xdotool mousemove $((wx + ww * 10 / 100)) $((wy + wh * 20 / 100)) mousedown 1
  sleep 0.2
  xdotool mousemove $((wx + ww * 30 / 100)) $((wy + wh * 50 / 100))
  sleep 0.2
  xdotool mousemove $((wx + ww * 45 / 100)) $((wy + wh * 75 / 100))
  sleep 0.2
  xdotool mouseup 1
  xdotool mousemove $((wx + ww - 5)) $((wy + wh - 5))
  sleep 0.5
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the performance window did not settle after a zoom" || return 1
  keep_shot zoomed
  scale_after=$(ocr "$wx" $((wy + wh * 90 / 100)) "$ww" $((wh * 5 / 100)) | digits)
  if (($("$pixels" diff "$moved" "$last_shot" "$wx" "$wy" "$ww" "$wh" 40) < 500)) ||
    [[ $scale_before == "$scale_after" && $scale_before -gt 0 ]]; then
    fail "a box dragged in scale mode did not zoom the performance plot (scale digits $scale_before, then $scale_after)"
    return 1
  fi  # Closed, the window stays with the circuit: the Performance Windows menu
  # lists it, and its Show entry brings it back.
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+f c
  sleep 1
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title == *"Performance:"* ]]; then
    fail "File > Close left the performance window open (title \"$title\")"
    return 1
  fi
  xdotool key --delay 300 alt+t p Down Down Return
  sleep 1
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the shown performance window did not settle" || return 1
  keep_shot shown-again
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title != *"Performance:"* ]]; then
    fail "the Show entry of Performance Windows brought no performance window back (title \"$title\")"
    return 1
  fi
  check_curves blue
  # F5: the table of both curves, run by run, in a text window that begins
  # with the title lines.
  activate "$main"
  xdotool key F5
  expect_window "^Numeric Output\$" 20 "F5 opened no Numeric Output dialog in the performance window" || return 1
  activate "$window"
  xdotool key Return
  sleep 2
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot table
  local table
  table=$(screen_text "$wx" "$wy" "$ww" $((wh / 2)) 6 | plain)
  if [[ $table != *risetime* || $table != *xlevel* || $table != *transient* ]]; then
    fail "F5 shows no table of the performance curves under the title lines (read: \"$(cut -c1-300 <<<"$table")\")"
    return 1
  fi
  if ! find "$scratch" -name '*.TNO' | grep -q .; then
    fail "F5 wrote no .TNO file beside the circuit"
    return 1
  fi
}

# ---- 3D window: the stepped RC step as a surface over time and R1 ------------------------------
# Transient > 3D Windows > Add 3D Window... opens a maximised window captioned
# "Graph3D:" whose surface is coloured by height from blue (low) to red (high);
# C switches to the contour view, seen from above, and a right drag turns it.
# File > Print of the 3D window, through the print dialog into its PDF file:
# the page holds the surface in the spectrum's red and blue. The window is
# the active one (its geometry in wx wy ww wh again afterwards).
g3d_pdf=""
g3d_pdf_written() {
  local f
  for f in "$scratch"/*.pdf; do
    [[ -s $f ]] && grep -aq '%%EOF' "$f" && g3d_pdf=$f && return 0
  done
  return 1
}
g3d_print_pdf() {
  rm -f "$scratch"/*.pdf
  activate "$main"
  release_modifiers
  xdotool key ctrl+p
  expect_window "^Print\$" 60 "File > Print of the 3D window showed no print dialog" || return 1
  keep_shot print-dialog
  activate "$window"
  xdotool key Return
  if ! wait_for 60 g3d_pdf_written; then
    shot
    fail "printing the 3D window wrote no complete PDF: $(alive && echo "no file" || death_note)"
    return 1
  fi
  rm -f "$scratch"/g3dpage*
  if ! pdftoppm -r 100 -f 1 -l 1 "$g3d_pdf" "$scratch/g3dpage" || ! convert "$scratch"/g3dpage*.ppm "xwd:$scratch/g3dpage.xwd"; then
    fail "pdftoppm cannot read the 3D window's PDF"
    return 1
  fi
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && convert "xwd:$scratch/g3dpage.xwd" "$shots/$case_name-page.png"
  local w h red blue
  read -r w h < <(convert "xwd:$scratch/g3dpage.xwd" -format '%w %h' info:)
  red=$("$pixels" count "$scratch/g3dpage.xwd" 0 0 "$w" "$h" FF0000 30)
  blue=$("$pixels" count "$scratch/g3dpage.xwd" 0 0 "$w" "$h" 0000FF 30)
  if ((red < 50 || blue < 50)); then
    fail "the printed page lacks the surface's spectrum colours (red $red, blue $blue pixels; $g3d_pdf)"
    return 1
  fi
  geometry "$main"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
}

# The rows of the open Delete 3D Window list, one per 3D window, in `rows`.
g3d_delete_rows() {
  expect_window "^Delete 3D Window$" 30 "Delete 3D Window... opened no list" || return 1
  geometry "$window"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  rows=$(controls_in "$wx" "$wy" "$ww" "$wh" | grep -c '^Graph3D:')
}

# A stepped RC deck of three cases, run and plotted: the 3D cases' start.
g3d_stepped_run() {
  printf 'stepped rc\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 10U 5M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n' \
    >"$scratch/steprc3d.ckt"
  launch steprc3d.ckt /T
  press_run && wait_plot
}

# 3D Windows > Add 3D Window...: the new window's Properties sheet opens first
# (on its Plot page; OK keeps the window); $window is the sheet.
g3d_add_window() {
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+t 3 a
  expect_window "^Properties$" 30 "Add 3D Window opened no Properties sheet" || return 1
}

# Add 3D Window twice, then Delete 3D Window... with the first row chosen:
# one window stays, and Cancel of the next list deletes nothing.
case_g3d_delete_chosen() {
  g3d_stepped_run || return 1
  local n rows
  for n in 1 2; do
    g3d_add_window || return 1
    activate "$window"
    xdotool key Return
    sleep 1
    geometry "$main"
    wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  done
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+t 3 d
  g3d_delete_rows || return 1
  keep_shot list
  if ((rows != 2)); then
    fail "the list names $rows 3D windows, not 2"
    return 1
  fi
  if ! control_word graph3d v "$wx" "$wy" "$ww" "$wh"; then
    fail "no row of the list reads Graph3D:"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  activate "$window"
  xdotool key Return
  sleep 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  local pass
  for pass in cancel again; do
    activate "$main"
    release_modifiers
    xdotool key --delay 300 alt+t 3 d
    g3d_delete_rows || return 1
    keep_shot "after-$pass"
    if ((rows != 1)); then
      fail "after deleting one of two 3D windows ($pass) the list names $rows"
      return 1
    fi
    activate "$window"
    xdotool key Escape
    sleep 1
  done
}

case_g3d_window() {
  g3d_stepped_run || return 1
  g3d_add_window || return 1
  geometry "$window"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot sheet-plot
  local sheetText
  sheetText=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $sheetText != *xaxis* || $sheetText != *zaxis* ]]; then
    fail "the sheet did not open on its Plot page (read: \"$(cut -c1-200 <<<"$sheetText")\")"
    return 1
  fi
  activate "$window"
  xdotool key Return
  sleep 1
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the 3D window did not settle" || return 1
  keep_shot surface
  local title
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title != *"Graph3D:"* ]]; then
    local read
    read=$(screen_text "$wx" "$wy" "$ww" 60 6 | plain)
    if [[ $read != *graph3d* ]]; then
      fail "Add 3D Window opened no window captioned Graph3D: (title \"$title\", read: \"$(cut -c1-120 <<<"$read")\")"
      return 1
    fi
  fi
  local red blue
  red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 30)
  blue=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" 0000FF 30)
  if ((red < 50 || blue < 50)); then
    fail "the surface lacks its spectrum colours (red $red, blue $blue pixels)"
    return 1
  fi
  cp "$last_shot" "$scratch/surface.xwd"
  g3d_print_pdf || return 1
  # The contour view: a different picture.
  xdotool key c
  sleep 1
  if ! wait_settled 20 "$wx" "$wy" "$ww" "$wh"; then
    fail "the contour view did not settle"
    return 1
  fi
  keep_shot contour
  if (($("$pixels" diff "$scratch/surface.xwd" "$last_shot" "$wx" "$wy" "$ww" "$wh" 0) < 1000)); then
    fail "C did not change the picture to the contour view"
    return 1
  fi
  xdotool key z
  sleep 1
  wait_settled 20 "$wx" "$wy" "$ww" "$wh"
  cp "$last_shot" "$scratch/front.xwd"
  # A right drag turns the surface.
  local cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
  xdotool mousemove "$cx" "$cy" mousedown 3 mousemove $((cx - 20)) $((cy + 20)) mousemove $((cx - 40)) $((cy + 40)) mouseup 3
  sleep 1
  if ! wait_settled 20 "$wx" "$wy" "$ww" "$wh"; then
    fail "the turned surface did not settle"
    return 1
  fi
  keep_shot turned
  if (($("$pixels" diff "$scratch/front.xwd" "$last_shot" "$wx" "$wy" "$ww" "$wh" 0) < 1000)); then
    fail "a right drag did not turn the surface"
    return 1
  fi
  # Cursor mode: the cursor table under the plot names the cursors.
  xdotool key F8
  sleep 1
  wait_settled 20 "$wx" "$wy" "$ww" "$wh"
  keep_shot cursors
  local table
  table=$(screen_text "$wx" $((wy + wh - 160)) "$ww" 160 3 | plain)
  if [[ $table != *right* || $table != *delta* ]]; then
    fail "Cursor mode shows no cursor table (read: \"$(cut -c1-160 <<<"$table")\")"
    return 1
  fi
  # F10 opens the sheet on the window; Contour ticked on the Options page shows after OK.
  wait_settled 20 "$wx" "$wy" "$ww" "$wh"
  cp "$last_shot" "$scratch/before-sheet.xwd"
  xdotool key F10
  if ! wait_window "^Properties$" 30; then
    shot
    fail "F10 opened no Properties sheet on the 3D window"
    return 1
  fi
  activate "$window"
  xdotool key --delay 300 ctrl+Tab
  geometry "$window"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot sheet-options
  activate "$window"
  xdotool key --delay 200 alt+c alt+f
  sleep 0.5
  shot
  keep_shot sheet-contour
  xdotool key Return
  sleep 1
  geometry "$main"
  if ! wait_settled 30 "$wx" "$wy" "$ww" "$wh"; then
    fail "the window did not settle after the sheet's OK"
    return 1
  fi
  keep_shot after-sheet
  if (($("$pixels" diff "$scratch/before-sheet.xwd" "$last_shot" "$wx" "$wy" "$ww" "$wh" 0) < 1000)); then
    fail "the sheet's OK did not change the picture to the contour view"
    return 1
  fi
  # Flash Cursor, ticked with Contour: in Cursor mode the cursors go for an
  # eighth of a second every 750 ms, and nothing else of the picture changes
  # (the status bar, with its clock, is left out).
  cp "$last_shot" "$scratch/flash.xwd"
  local flashed=0 changed end=$((SECONDS + 10)) fh=$((wh - 80))
  while ((SECONDS < end)); do
    shot
    changed=$("$pixels" diff "$scratch/flash.xwd" "$last_shot" "$wx" "$wy" "$ww" "$fh" 0)
    if ((changed > 0)); then
      flashed=$changed
      break
    fi
  done
  keep_shot flash
  if ((flashed == 0)); then
    fail "the cursors did not flash in 10 s of Cursor mode with Flash Cursor on"
    return 1
  fi
  if ((flashed * 100 > ww * fh)); then
    fail "the cursor flash changed $flashed pixels of the picture, more than the cursors cover"
    return 1
  fi
}

# Turned steeply (a right drag of 150 x 50 pixels: seen from above, from the
# far corner) the three axis planes come in front of the surface; they are drawn
# over it as outlines and grids, not as filled planes that hide it.
case_g3d_steep() {
  g3d_stepped_run || return 1
  g3d_add_window || return 1
  activate "$window"
  xdotool key Return
  sleep 1
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the 3D window did not settle" || return 1
  keep_shot surface
  local red blue cx=$((wx + ww / 2)) cy=$((wy + wh / 2)) step
  red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 30)
  blue=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" 0000FF 30)
  if ((red < 50 || blue < 50)); then
    fail "the surface lacks its spectrum colours before the drag (red $red, blue $blue pixels)"
    return 1
  fi
  xdotool mousemove "$cx" "$cy" mousedown 3
  for step in 1 2 3 4 5; do
    xdotool mousemove $((cx + 30 * step)) $((cy + 10 * step))
    sleep 0.2
  done
  xdotool mouseup 3
  sleep 1
  expect_settled 20 "$wx" "$wy" "$ww" "$wh" "the turned surface did not settle" || return 1
  keep_shot steep
  # The surface's red and yellow patches, below the tool bars (whose buttons
  # hold a little red); the scales are blue and the planes white and grey.
  local yellow top=$((wy + 80))
  red=$("$pixels" count "$last_shot" "$wx" "$top" "$ww" $((wh - 120)) FF0000 30)
  yellow=$("$pixels" count "$last_shot" "$wx" "$top" "$ww" $((wh - 120)) FFFF00 60)
  if ((red + yellow < 2000)); then
    fail "the surface vanished at the steep angle: $red red and $yellow yellow pixels"
    return 1
  fi
}

# A message's detail rows show whole on the screen: a library with an .ENDS
# outside any subcircuit, named by a text circuit's .LIB, names the file, the
# text and the line in three rows. The rows are read from the pixels (the
# program holds their whole text however little of it shows).
case_message_rows() {
  printf 'RC\nV1 IN 0 PULSE(0 1 0 1N 1N 4M 8M)\nR1 IN OUT 1K\nC1 OUT 0 1U\nQ1 OUT IN 0 QBAD\n.LIB "bad.lib"\n.TRAN 0.05M 10M\n.PLOT TRAN V(OUT)\n.END\n' >"$scratch/rc.ckt"
  printf '* an .ENDS with no .SUBCKT\n.MODEL QOK NPN (BF=100)\n.ENDS\n' >"$scratch/bad.lib"
  launch rc.ckt /T
  expect_window "^TW8 Error\$" 90 "no error message for the library's .ENDS" || return 1
  local box=$window read
  geometry "$box"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot message
  read=$(ocr "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *badlib* || $read != *text*ends* || $read != *line3* ]]; then
    fail "the message's rows do not show whole (read: ${read:0:200})"
    return 1
  fi
}

# A run's message box, read through the program: waits for it after `launch`,
# checks that it holds every text given, and that OK closes it with the
# program still there. $1 names the message in the failures.
message_holds() {
  local what=$1 read
  shift
  expect_window "^TW8 Error\$" 90 "no message for $what" || return 1
  local box=$window
  activate "$box"
  geometry "$box"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot message
  read=$(controls_in "$wx" "$wy" "$ww" "$wh")
  for text in "$@"; do
    if [[ $read != *"$text"* ]]; then
      fail "the message for $what does not hold \"$text\" (controls: \"$(tr '\n' '|' <<<"$read" | head -c 300)\")"
      return 1
    fi
  done
  activate "$box"
  xdotool key Return
  sleep 2
  if ! alive; then
    fail "the program ended after the message for $what: $(death_note)"
    return 1
  fi
}

# An AC run of a circuit whose only nodes are digital: its row has no Y
# expression, and the message names that cell, not an empty text. (The
# warning that no source has an AC magnitude comes first.)
case_empty_ac_cell_message() {
  printf '%s\n' 'digital ring' 'U0 STIM(1,1) $G_DPWR $G_DGND EN IO TIMESTEP=1N' '+ 0S 0 10NS 1' \
    'U1 NAND(2) $G_DPWR $G_DGND EN N3 N1 G IO' 'U2 INV $G_DPWR $G_DGND N1 N2 G IO' \
    'U3 INV $G_DPWR $G_DGND N2 N3 G IO' '.MODEL G UGATE (TPLHTY=1N TPHLTY=1N)' '.MODEL IO UIO' \
    '.TRAN 1U 1M 0 1U' '.PRINT TRAN D(N1)' '.END' >"$scratch/ring.ckt"
  launch ring.ckt /A
  expect_window "^TW8 Warning\$" 90 "no warning of the sources' AC magnitudes" || return 1
  activate "$window"
  xdotool key Return
  press_run || return 1
  message_holds "the empty AC cell" "Missing expression in 'Y Expression of row 1'."
}

# A BSIM1 card with no parameters: its TOX of 0 leaves the equations
# undefined, and the message names the parameter and the model rather than a
# floating-point fault.
case_bsim1_defaults_message() {
  printf '%s\n' 'bsim1' 'VD D 0 1' 'VG G 0 0' 'M1 D G 0 0 BARE W=10U L=1U' '.MODEL BARE NMOS (LEVEL=4)' \
    '.TRAN 1N 10N' '.PRINT TRAN I(VD)' '.END' >"$scratch/bsim1.ckt"
  launch bsim1.ckt /T
  message_holds "the BSIM1 defaults" "TOX=0 Value must be greater than zero." "BARE"
}

# In a schematic the main bar's buttons of the analysis commands (Analysis
# Limits, Stepping, Animate, Optimize, State Variables) are greyed as their menu
# entries are, and drawn so: no black is left in their pictures, where the
# enabled buttons beside them (New, Open) keep their black outlines.
case_toolbar_greyed() {
  open_circuit amp.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot schematic
  shot_controls
  local tools name line x y w h enabled black
  tools=$(awk -F'\t' '$5 == "tool"' "$last_shot.tsv")
  for name in "New" "Open" "Analysis Limits" "Stepping" "Animate" "Optimize" "State Variables"; do
    line=$(awk -F'\t' -v name="$name" 'index($6, name) == 1 { print; exit }' <<<"$tools")
    if [[ -z $line ]]; then
      fail "no tool-bar button \"$name\" on the screen (buttons: $(cut -f6 <<<"$tools" | tr '\n' '|' | head -c 300))"
      return 1
    fi
    IFS=$'\t' read -r x y w h _ _ enabled <<<"$line"
    black=$("$pixels" count "$last_shot" "$x" "$y" "$w" "$h" 000000 60)
    case $name in
      New | Open)
        if ((enabled != 1 || black == 0)); then
          fail "the \"$name\" button is not drawn enabled (enabled $enabled, $black black pixels)"
          return 1
        fi ;;
      *)
        if ((enabled != 0 || black > 0)); then
          fail "the \"$name\" button is not drawn greyed in a schematic (enabled $enabled, $black black pixels)"
          return 1
        fi ;;
    esac
  done
}

# A stepped RC run, then Analysis > Performance > Add Performance Window: the
# Properties sheet's function text (right of the Get button) is typed over with
# $1. The sheet's window is left in perf_sheet.
perf_sheet=
performance_sheet_typed() {
  printf 'stepped rc\nV1 IN 0 PULSE(0 3 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 10U 10M 0 10U\n.STEP R1 LIST 1K 2K 3K 4K\n.PRINT TRAN V(OUT)\n.END\n' \
    >"$scratch/steprc.ckt"
  launch steprc.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+t p a
  expect_window "^Properties\$" 30 "Add Performance Window opened no Properties sheet" || return 1
  perf_sheet=$window
  activate "$perf_sheet"
  geometry "$perf_sheet"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  if ! ocr_word get "$wx" "$wy" "$ww" "$wh"; then
    fail "the performance window's Plot page shows no Get button"
    return 1
  fi
  # The function's text stands right of the Get button.
  xdotool mousemove $((wordx + 120)) "$wordy" click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "$1"
  sleep 0.5
}

# A new performance window given another function on its sheet's Plot page and
# OK at once: the window shows the new curve fitted into its axes (Auto Scale),
# not the axes of the default function, and its title reads "Y vs X".
case_performance_new_function() {
  performance_sheet_typed "X_Level(V(OUT),1,1,1.5)" || return 1
  shot
  keep_shot sheet
  activate "$perf_sheet"
  xdotool key Return
  sleep 1
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the performance window did not settle" || return 1
  keep_shot performance
  check_curves blue || return 1
  # The window's caption carries the document's title, which the plot draws too.
  local title
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title != *"X_Level(V(OUT),1,1,1.5) vs R1 Value"* ]]; then
    fail "the performance window's title is not \"X_Level(V(OUT),1,1,1.5) vs R1 Value\" (caption \"$title\")"
    return 1
  fi
}

# ---- Performance window: a function that reads a run variable -----------------------------------
# Add Performance Window, then a function that also reads V(IN), which after
# the runs holds only what the last point left: OK is answered with the
# message that names the variable, and the window measures nothing.
case_performance_run_variable() {
  performance_sheet_typed "X_Level(V(OUT),1,1,1.5)+V(IN)" || return 1
  activate "$perf_sheet"
  xdotool key Return
  expect_window "^TW8 Error\$" 30 "a function reading V(IN) showed no message" || return 1
  local box=$window read
  activate "$box"
  geometry "$box"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot message
  read=$(controls_in "$wx" "$wy" "$ww" "$wh")
  if [[ $read != *"Can't use 'V(IN)' variable in 'X_Level(V(OUT),1,1,1.5)+V(IN)'."* ]]; then
    fail "the message does not name V(IN) (controls: \"$(tr '\n' '|' <<<"$read" | head -c 300)\")"
    return 1
  fi
  xdotool key Return
  sleep 2
  shot
  keep_shot after
  if ! alive; then
    fail "the program ended after the message: $(death_note)"
    return 1
  fi
}

# ---- FFT window: the spectrum of a multi-tone input ---------------------------------------------
# Three series sine sources (1, 3 and 5 kHz over a 0.1 V offset); Transient >
# FFT Windows > Add FFT Window... opens a window captioned "FFT:" whose
# spectrum is drawn as sticks in the curve's colour.
case_fft_window() {
  printf 'tones\nV1 IN A SIN(0.1 1 1K)\nV2 A B SIN(0 0.5 3K)\nV3 B 0 SIN(0 0.25 5K 0 0 90)\nR1 IN 0 1K\n.TRAN 1U 5M 0 1U\n.PRINT TRAN V(IN)\n.END\n' \
    >"$scratch/tones.ckt"
  launch tones.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+t f a
  # The new window's Properties sheet opens first; OK keeps the window.
  expect_window "^Properties\$" 30 "Add FFT Window opened no Properties sheet" || return 1
  activate "$window"
  geometry "$window"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot fft-sheet
  local read
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *waveform* || $read != *imag* ]]; then
    fail "the FFT window's Plot page shows no waveform and kind choices (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  activate "$window"
  xdotool key Return
  sleep 1
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the FFT window did not settle" || return 1
  keep_shot fft
  local title
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  if [[ $title != *"FFT:"* ]]; then
    fail "Add FFT Window opened no window captioned FFT: (title \"$title\")"
    return 1
  fi
  # The sticks stand apart: the curve's colour shows in a few columns only,
  # but in more than the frame's.
  local columns
  columns=$("$pixels" columns "$last_shot" "$wx" "$wy" "$ww" "$wh" "${colour_of[blue]}" 40)
  if ((columns < 4)); then
    fail "the spectrum's sticks (#${colour_of[blue]}) show in $columns columns; its commonest colours:" \
      $("$pixels" top "$last_shot" "$wx" "$wy" "$ww" "$wh" 6 | awk '{printf "#%s ", $1}')
    return 1
  fi
  # F10: the sheet again; its Scales and Formats page has an Auto Scale box
  # per axis, as the performance window's has.
  activate "$main"
  xdotool key F10
  expect_window "^Properties\$" 20 "F10 opened no Properties sheet in the FFT window" || return 1
  activate "$window"
  geometry "$window"
  shot
  if ! ocr_word scales "$wx" "$wy" "$ww" 40; then
    fail "the FFT window's sheet shows no Scales and Formats tab"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  shot
  keep_shot fft-scales
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *autoscale* ]]; then
    fail "the FFT window's Scales and Formats page shows no Auto Scale boxes (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  xdotool key Escape
  if ! wait_for 10 eval '[[ -z $(find_window "^Properties\$") ]]'; then
    fail "Esc left the FFT window's sheet open"
    return 1
  fi
}

# ---- Monte Carlo: a histogram of the runs -----------------------------------------------------
# Ten Monte Carlo runs of the transistor amplifier with a 20 % tolerance on
# the transistor's BF, then Monte Carlo > Histograms > Add Histogram... opens
# the histogram of V(OUT) at the end of each run beside its statistics.
# The transistor amplifier with a 20 % lot tolerance on its transistor, ten
# seeded Monte Carlo runs, and Add Histogram up to its Properties sheet.
open_mc_histogram() {
  # The text area's Len grows by the eight characters added to its model line.
  { sed -e 's/^\.MODEL QN NPN (BF=100 /.MODEL QN NPN (BF=100 LOT=20% /' -e 's/^Len=69\r$/Len=77\r/' \
      "$top/data/examples/transistor-amp.cir"
    printf '\r\n[Monte Carlo Options]\r\nAnalysis=Transient\r\nStatus=On\r\nDistribution=Normal\r\n'
    printf 'Number of Runs=10\r\nSeed=5\r\n'
  } >"$scratch/mc.cir"
  launch mc.cir /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+m h a
  expect_window "^Properties$" 30 "Add Histogram opened no Properties sheet" || return 1
}

case_mc_histogram() {
  # The new window's Properties sheet opens first; OK keeps the window.
  open_mc_histogram || return 1
  # Its third page sets the face and style of the window's texts.
  activate "$window"
  xdotool key --delay 300 ctrl+Tab ctrl+Tab
  geometry "$window"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot font-page
  # "Underline" carries its access letter's underscore, which the OCR may read for
  # the first letter.
  local page
  page=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $page != *bold* || $page != *italic* || $page != *nderli* ]]; then
    fail "the Properties sheet shows no Font page with its styles (read: \"$(cut -c1-200 <<<"$page")\")"
    return 1
  fi
  # Back on the Plot page the curve's measure becomes a performance function of it.
  activate "$window"
  xdotool key --delay 300 ctrl+shift+Tab ctrl+shift+Tab alt+p Home
  xdotool type --delay 30 "High_Y("
  xdotool key End
  xdotool type --delay 30 ",1)"
  sleep 0.5
  shot
  keep_shot plot-page
  activate "$window"
  xdotool key Return
  sleep 2
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the histogram window did not settle" || return 1
  keep_shot histogram
  local read
  # The statistics and the range stand in the panel below the histogram.
  read=$(screen_text "$wx" $((wy + wh - 105)) 700 85 6 | plain)
  if [[ $read != *percentdisplayed* || $read != *sigma* || $read != *gridspacing* ]]; then
    fail "Add Histogram shows no histogram with its statistics (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  read=$(screen_text "$wx" "$wy" "$ww" $((wh / 2)) 6 | plain)
  if [[ $read != *highy* ]]; then
    fail "the histogram is not titled with its performance function (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
}

# ---- Monte Carlo: a histogram of an expression of measurements ---------------------------------
# An RC step whose resistor is drawn uniformly within 10 %; Monte Carlo >
# Options... turns 100 uniform runs on, Add Histogram's Plot page takes the
# compound measure X_Level(V(OUT),1,1,0.5)*1000, and the window shows the
# bars with a Mean within 2 % of ln 2 = 0.693 (milliseconds).
case_mc_compound_measure() {
  printf 'rc spread\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K RT\nC1 OUT 0 1U\n.MODEL RT RES (R=1 DEV=10%%)\n.TRAN 10U 10M 0 10U\n.PRINT TRAN V(OUT)\n.END\n' \
    >"$scratch/spread.ckt"
  launch spread.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  dialog_by_key "^Monte Carlo Options\$" 30 "Monte Carlo > Options... opened no dialog" 20 xdotool key --delay 300 alt+m o || return 1
  local dialog=$window dx=$wx dy=$wy dw=$ww dh=$wh
  activate "$dialog"
  local ux=$((dx + dw * 30 / 201)) uy=$((dy + dh * 36 / 157)) ox=$((dx + dw * 130 / 201)) oy=$((dy + dh * 24 / 157))
  ocr_word uniform "$dx" "$dy" "$dw" $((dh / 2)) && ux=$wordx uy=$wordy
  ocr_word on $((dx + dw / 2)) "$dy" $((dw / 2)) $((dh / 2)) && ox=$wordx oy=$wordy
  xdotool mousemove "$ux" "$uy" click 1
  xdotool mousemove "$ox" "$oy" click 1
  xdotool mousemove $((dx + dw * 110 / 201)) $((dy + dh * 72 / 157)) click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "100"
  xdotool mousemove $((dx + dw * 110 / 201)) $((dy + dh * 124 / 157)) click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "5"
  shot
  keep_shot options
  xdotool key Return
  sleep 1
  activate "$main"
  xdotool key F2
  sleep 2
  geometry "$main"
  expect_settled 120 "$wx" "$wy" "$ww" "$wh" "the Monte Carlo run did not settle" || return 1
  activate "$main"
  release_modifiers
  # Alt+M is shared by the Monte Carlo and Model menus of a text circuit:
  # the menu is opened by its title.
  shot
  local tx=383 ty=27
  ocr_word monte 0 0 900 60 && tx=$wordx ty=$wordy
  xdotool mousemove "$tx" "$ty" click 1
  sleep 0.5
  xdotool key --delay 300 h
  shot
  keep_shot menu
  xdotool key a
  expect_window "^Properties$" 30 "Add Histogram opened no Properties sheet" || return 1
  activate "$window"
  xdotool key --delay 300 alt+p ctrl+a
  xdotool type --delay 30 "X_Level(V(OUT),1,1,0.5)*1000"
  sleep 0.5
  shot
  keep_shot plot-page
  activate "$window"
  xdotool key Return
  sleep 2
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the histogram window did not settle" || return 1
  keep_shot histogram
  local read mean
  read=$(screen_text "$wx" $((wy + wh - 105)) 700 85 6 | tr 'A-Z' 'a-z')
  if [[ $(plain <<<"$read") != *percentdisplayed* ]]; then
    fail "the compound measure shows no histogram (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  # The Mean's value: milliseconds, written plainly or with the m suffix.
  mean=$(tr -s ' \n' ' ' <<<"$read" | grep -o 'mean *[0-9.]*m\?' | head -1 | sed 's/mean *//')
  local value=${mean%m}
  [[ $mean == *m ]] && value=$(awk -v v="$value" 'BEGIN { print v / 1000 }')
  if [[ -z $value ]] || ! awk -v v="$value" 'BEGIN { exit !(v >= 0.679 && v <= 0.707) }'; then
    fail "the histogram's Mean is not within 2 % of 0.693 (read \"$mean\" in \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  # Bars: the light grey of their tops and sides shows in many columns.
  local columns
  columns=$("$pixels" columns "$last_shot" "$wx" "$wy" "$ww" $((wh * 3 / 4)) C0C0C0 40)
  if ((columns < 30)); then
    fail "the histogram shows no bars ($columns columns of their tops' colour)"
    return 1
  fi
}

# ---- Monte Carlo: a text over the histogram, edited and undone ------------------------------
# A text typed over the histogram in Text mode; in Select mode a double click
# on it opens its Analysis Text sheet, a new text replaces it, and Edit > Undo
# (Ctrl+Z) brings the first one back.
# The text under the click at $1 $2 of the last shot, read at several scales
# (a small red text on white reads unevenly).
mc_text_read() {
  local s
  for s in 300 400 500; do ocr $(($1 - 20)) $(($2 + 22)) 240 36 7 "$s"; done | plain
}

case_mc_text_edit() {
  open_mc_histogram || return 1
  activate "$window"
  xdotool key Return
  sleep 2
  geometry "$main"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the histogram window did not settle" || return 1
  # Between two grid lines: the text hangs about 40 pixels below the click.
  local x=$((wx + ww * 3 / 10)) y=$((wy + wh / 5 - 20)) read
  activate "$main"
  # The window's tool bar: Select mode's arrow, then Text mode's "A".
  xdotool mousemove 68 51 click 1
  sleep 0.5
  xdotool mousemove "$x" "$y" click 1
  expect_window "^Analysis Text\$" 30 "a click in Text mode opened no Analysis Text sheet" || return 1
  activate "$window"
  xdotool type --delay 60 "ALPHA"
  xdotool key Return
  sleep 1
  activate "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot typed
  read=$(mc_text_read "$x" "$y")
  if [[ $read != *lpha* ]]; then
    fail "the text does not stand on the histogram at the click (read: \"$read\")"
    return 1
  fi
  xdotool mousemove 14 51 click 1
  sleep 0.5
  xdotool mousemove $((x + 10)) $((y + 20)) click --repeat 2 --delay 80 1
  expect_window "^Analysis Text\$" 30 "a double click on the text opened no Analysis Text sheet" || return 1
  activate "$window"
  xdotool key ctrl+a
  xdotool type --delay 60 "OMEGA"
  sleep 0.5
  shot
  keep_shot sheet
  xdotool key Return
  sleep 1
  activate "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot edited
  read=$(mc_text_read "$x" "$y")
  if [[ $read != *mega* || $read == *lpha* ]]; then
    fail "the edited text is not shown in place of the first (read: \"$read\")"
    return 1
  fi
  xdotool key ctrl+z
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot undone
  read=$(mc_text_read "$x" "$y")
  if [[ $read != *lpha* ]]; then
    fail "Undo did not bring the first text back (read: \"$read\")"
    return 1
  fi
}

# ---- The Monte Carlo window's range panel ---------------------------------------------------
# A histogram of a small Monte Carlo run; from the keyboard, Tab goes into
# the panel below it, Space turns Auto off, and a range far from every value
# typed into Range High and Range Low (Enter takes it) redraws the histogram
# without bars: "Percent displayed 0.00". A text that is no number is
# reported and leaves the range as it was.
case_mc_range_panel() {
  open_mc_histogram || return 1
  activate "$window"
  xdotool key Return
  sleep 2
  geometry "$main"
  local mx=$wx my=$wy mw=$ww mh=$wh
  expect_settled 60 "$mx" "$my" "$mw" "$mh" "the histogram window did not settle" || return 1
  keep_shot before
  cp "$last_shot" "$scratch/before.xwd"
  local read
  read=$(screen_text "$mx" $((my + mh - 105)) 700 85 6 | plain)
  if [[ $read != *percentdisplayed100* || $read != *rangelow* ]]; then
    fail "the panel shows no statistics and range fields (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  # Into the panel: the value list, then Auto (the range fields are off while it is on).
  activate "$main"
  xdotool key --delay 200 Tab Tab space
  sleep 0.5
  xdotool key --delay 200 shift+Tab ctrl+a
  xdotool type --delay 40 "5e6"
  xdotool key --delay 200 shift+Tab ctrl+a
  xdotool type --delay 40 "4e6"
  xdotool key Return
  sleep 1
  expect_settled 30 "$mx" "$my" "$mw" "$mh" "the histogram did not settle after the range" || return 1
  keep_shot typed-range
  cp "$last_shot" "$scratch/after.xwd"
  read=$(screen_text "$mx" $((my + mh - 105)) 700 85 6 | plain)
  if [[ $read != *percentdisplayed000* || $read != *5e6* ]]; then
    fail "the typed range did not redraw the histogram (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  local changed
  changed=$("$pixels" diff "$scratch/before.xwd" "$scratch/after.xwd" "$mx" $((my + 60)) $((mw - 200)) $((mh - 260)) 40)
  if ((changed < 500)); then
    fail "the histogram looks the same after the range was typed ($changed pixels differ)"
    return 1
  fi
  # No number: reported, and the field shows the window's range again.
  activate "$main"
  xdotool key ctrl+a
  xdotool type --delay 40 "lowest"
  xdotool key Return
  expect_window "Error$" 20 "a range text that is no number was not reported" || return 1
  local box=$window
  shot
  keep_shot bad-number
  read=$(screen_text $((wx + ww / 2 - 200)) $((wy + wh / 2 - 150)) 400 300 6 | plain)
  if [[ $read != *unknownidentifierlowest* || $read != *rangelow* ]]; then
    fail "the message does not name the text and the field (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  activate "$box"
  xdotool key Return
  sleep 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot after-message
  read=$(screen_text "$wx" $((wy + wh - 105)) 700 85 6 | plain)
  if [[ $read != *percentdisplayed000* || $read == *lowest* ]]; then
    fail "the field does not show the window's range again after the message (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  # Up goes from Range Low to Grid Spacing: ten bins of 1e5 over the range.
  activate "$main"
  xdotool key --delay 200 Up ctrl+a
  xdotool type --delay 40 "1e5"
  xdotool key --delay 200 Return Tab
  sleep 1
  wait_settled 30 "$mx" "$my" "$mw" "$mh" || true
  keep_shot spacing
  read=$(screen_text "$mx" $((my + mh - 105)) 700 85 6 | plain)
  if [[ $read != *gridspacing1e5* ]]; then
    fail "Up and a bin width typed there did not reach Grid Spacing (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
}

# ---- Stepped cases of a SPICE text on several workers ----------------------------------------
# A deck stepping R2 over 40 values runs from its plot window (Run in the
# Analysis Limits dialog): the cases run on the workers the machine offers and
# the window plots them, and the numeric output is byte for byte that of the
# same deck run hidden on one processor, its cases one after another.
case_stepped_text_workers() {
  mkdir -p "$scratch/data"
  { printf 'stepped filter\nV1 IN 0 SIN(0 1 10K)\nR1 IN OUT 1K\nC1 OUT 0 100N\nR2 OUT 0 10K\n'
    printf '.TRAN 10U 1M\n.PRINT TRAN V(OUT)\n.STEP R2 LIST'
    for k in $(seq 1 40); do printf ' %dK' "$k"; done
    printf '\n.END\n'
  } >"$scratch/steps.ckt"
  check_stepped_workers /T
}

# The same for an AC analysis: a deck stepping R2 over 40 values runs its AC
# analysis from its plot window on two processors, its cases on workers, and
# writes the numeric output of the hidden one-processor run byte for byte.
case_stepped_ac_workers() {
  mkdir -p "$scratch/data"
  { printf 'stepped filter\nV1 IN 0 DC 1 AC 1\nR1 IN MID 1K\nC1 MID 0 100N\nR2 MID OUT 2K\nD1 OUT 0 DX\n'
    printf '.MODEL DX D(IS=1E-14)\n.AC DEC 20 10 10MEG\n.PRINT AC VDB(OUT)\n.STEP R2 LIST'
    for k in $(seq 1 40); do printf ' %dK' "$k"; done
    printf '\n.END\n'
  } >"$scratch/steps.ckt"
  check_stepped_workers /A
}

# Runs steps.ckt (stepping R2 up to 40K) hidden on one processor with the
# analysis switch $1, then from its plot window on two, and checks that the
# window's run wrote the hidden run's numeric output byte for byte.
check_stepped_workers() {
  local switch=$1 output
  (cd "$scratch" && env TMPDIR="$scratch/tmp" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
    XDG_RUNTIME_DIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen taskset -c 0 ./tarnwick steps.ckt "$switch") \
    >"$scratch/reference.log" 2>&1
  output=$(ls "$scratch"/data/steps.*NO 2>/dev/null | head -1)
  if [[ -z $output || ! -s $output ]]; then
    fail "the hidden one-processor run wrote no numeric output: $(tail -n 3 "$scratch/reference.log" | tr '\n' ' ')"
    return 1
  fi
  mv "$output" "$scratch/reference.NO"
  launch_cpus=0-1 launch steps.ckt "$switch"
  press_run && wait_plot || return 1
  keep_shot plot
  if ! wait_for 30 grep -q "Stepping R2=40000" "$output"; then
    fail "the window's run wrote no numeric output of its 40 cases: $(ls "$scratch" "$scratch/data" | tr "\n" " ")"
    return 1
  fi
  sleep 2
  if ! cmp -s "$output" "$scratch/reference.NO"; then
    fail "the window's numeric output differs from the one-processor run: $(cmp "$output" "$scratch/reference.NO" | head -1)"
    return 1
  fi
}

# The shipped RC filter schematic stepping C1 over 8 values runs from its
# plot window on two processors: its cases run on workers, each compiling its
# own copy of the schematic, and the window plots both curves of every case
# and writes all 8 cases into the numeric output.
case_stepped_schematic_workers() {
  mkdir -p "$scratch/data"
  { cat "$top/data/examples/rc-filter.cir"
    printf '\r\n[Stepping]\r\nAnalysis=Transient\r\nIndex=1\r\nStatus=On\r\nMethod=List\r\n'
    printf 'Parameter Type=Component\r\nName=C1\r\nParam=Value\r\nFrom=10N,22N,47N,68N,100N,150N,220N,470N\r\n'
  } >"$scratch/steps.cir"
  launch_cpus=0-1 launch steps.cir /T
  press_run && wait_plot || return 1
  keep_shot plot
  check_curves blue red || return 1
  local output="$scratch/data/steps.TNO" cases
  if ! wait_for 30 grep -q "Stepping C1=4.7e-07" "$output"; then
    fail "the run wrote no numeric output of its 8 cases: $(ls "$scratch" "$scratch/data" | tr "\n" " ")"
    return 1
  fi
  cases=$(grep -o "Stepping C1=[0-9.e+-]*" "$output" | sort -u | wc -l)
  if ((cases != 8)); then
    fail "the numeric output holds $cases cases, not 8"
    return 1
  fi
}

# transistor-amp.cir in Dynamic DC (Alt+4), its window `main` settled with the
# node voltages shown (client area in wx wy ww wh); fails the case (1) otherwise.
amp_in_dynamic_dc() {
  open_circuit transistor-amp.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  release_modifiers
  xdotool key alt+4
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle in Dynamic DC"; return 1; }
}

# Ctrl+F11 in the RC filter's transient plot opens Optimize on top of it with
# the problem stored in the circuit (R1 between 100 and 10k, the output's
# highest level for the 1 kHz sine equal to 0.7071 V, its first peak);
# Optimize finds R1 = 1.90K (the format's two decimals) in the Current and
# Optimized columns, Apply writes it and Esc shuts the dialog with the
# program alive. Settings... opens its dialog, which takes a new tolerance.
# The pointer over the disabled Stop button shows its prompt. After Exit
# Analysis the saved circuit holds R1 = 1.90K; Edit > Undo gives back 1K, as
# the next save shows.
# Dynamic DC (Alt+4), then Ctrl+F11: the mode's own Optimize dialog opens on
# top of the schematic, titled "Dynamic DC Optimize", with an Expression
# column and an Update Circuit switch; Esc closes it and the schematic still
# shows the operating point (the collector at 6.803 V). Dynamic AC (Alt+5)
# then Ctrl+F11 opens "Dynamic AC Optimize" on top, which Esc closes.
case_dynamic_optimize() {
  amp_in_dynamic_dc || return 1
  local read
  read=$(dyn_read)
  [[ $read == *6.803* ]] || { fail "Dynamic DC shows no collector voltage (read \"$(cut -c1-200 <<<"$read")\")"; return 1; }
  dialog_by_key "^Dynamic DC Optimize" 30 "Ctrl+F11 in Dynamic DC opened no Dynamic DC Optimize dialog" 30 xdotool key ctrl+F11 || return 1
  local opt=$window
  keep_shot opened
  on_top "$opt" "the Dynamic DC Optimize dialog" || return 1
  # The criteria's heading row, and the switch beside the method.
  read=$(screen_text "$((wx + ww * 10 / 100))" "$((wy + wh * 35 / 100))" "$((ww * 40 / 100))" "$((wh * 6 / 100))" 7 | plain)
  read+=" $(screen_text "$((wx + ww * 38 / 100))" "$((wy + wh * 64 / 100))" "$((ww * 20 / 100))" "$((wh * 7 / 100))" 7 | plain)"
  if [[ $read != *expression* || $read != *updatecircuit* || $read == *performance* ]]; then
    fail "the Dynamic DC Optimize dialog lacks its Expression column or Update Circuit switch (read: $(cut -c1-300 <<<"$read"))"
    return 1
  fi
  key_to "$opt" Escape
  if ! wait_for 20 window_gone "$opt"; then
    shot
    fail "Esc left the Dynamic DC Optimize dialog open: $(alive && echo "still there" || death_note)"
    return 1
  fi
  activate "$main"
  geometry "$main"
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle after the dialog"; return 1; }
  read=$(dyn_read)
  [[ $read == *6.803* ]] || { fail "after the dialog the schematic lost its collector voltage (read \"$(cut -c1-200 <<<"$read")\")"; return 1; }
  # Dynamic AC (Alt+5) opens its own dialog, titled "Dynamic AC Optimize".
  activate "$main"
  release_modifiers
  xdotool key alt+5
  sleep 1
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle in Dynamic AC"; return 1; }
  dialog_by_key "^Dynamic AC Optimize" 30 "Ctrl+F11 in Dynamic AC opened no Dynamic AC Optimize dialog" 30 xdotool key ctrl+F11 || return 1
  opt=$window
  keep_shot ac-opened
  on_top "$opt" "the Dynamic AC Optimize dialog" || return 1
  key_to "$opt" Escape
  if ! wait_for 20 window_gone "$opt"; then
    shot
    fail "Esc left the Dynamic AC Optimize dialog open: $(alive && echo "still there" || death_note)"
    return 1
  fi
  alive || { fail "the program ended after the Dynamic AC Optimize dialog: $(death_note)"; return 1; }
}

case_optimize_dialog() {
  mkdir -p "$scratch/data"
  { cat "$top/data/examples/rc-filter.cir"
    printf '\r\n[Optimize]\r\nFormat=2\r\n\r\n[Optimize]\r\nAnalysis=Transient\r\nFind[0]=R1\r\nLow[0]=100\r\nHigh[0]=10k\r\n'
    printf 'That[0]=Equates\r\nFunction[0]=High_Y(V(OUT),1)\r\nTo[0]=0.7071\r\nMethod=Standard_Powell\r\n'
  } >"$scratch/opt.cir"
  launch opt.cir /T
  press_run && wait_plot || return 1
  activate "$main"
  dialog_by_key "^Optimize$" 30 "Ctrl+F11 opened no Optimize dialog" 30 xdotool key ctrl+F11 || return 1
  local opt=$window read
  keep_shot opened
  on_top "$opt" "the Optimize dialog" || return 1
  # Settings...: the tolerance typed over and kept with OK.
  activate "$opt"
  dialog_by_key "^Optimizer Settings$" 20 "Settings... opened no Optimizer Settings dialog" 20 xdotool key alt+s || return 1
  local settings=$window
  key_to "$settings" ctrl+a
  xdotool type --delay 50 "1e-5"
  sleep 1
  shot
  keep_shot settings
  xdotool key Return
  if ! wait_for 20 window_gone "$settings"; then
    shot
    fail "OK left the Optimizer Settings dialog open: $(alive && echo "still there" || death_note)"
    return 1
  fi
  # Opened again, it shows the stored tolerance; Esc leaves it so.
  dialog_by_key "^Optimizer Settings$" 20 "Settings... did not open again" 20 key_to "$opt" alt+s || return 1
  settings=$window
  # The first edit, the tolerance (the OCR may read its 1 as l).
  read=$(screen_text "$((wx + ww * 68 / 100))" "$wy" "$((ww * 30 / 100))" "$((wh * 22 / 100))" 7 300 | plain)
  if [[ $read != *[1l]e5* ]]; then
    fail "the Optimizer Settings dialog does not show the stored tolerance 1e-5 (read: $read)"
    return 1
  fi
  key_to "$settings" Escape
  if ! wait_for 20 window_gone "$settings"; then
    shot
    fail "Esc left the Optimizer Settings dialog open: $(alive && echo "still there" || death_note)"
    return 1
  fi
  activate "$opt"
  xdotool key alt+o
  sleep 2
  geometry "$opt"
  expect_settled 60 "$wx" "$wy" "$ww" "$wh" "the optimization did not settle" || return 1
  keep_shot optimized
  # The first parameter row's Current and Optimized columns.
  read=$(screen_text "$((wx + ww * 52 / 100))" "$((wy + wh * 8 / 100))" "$((ww * 26 / 100))" "$((wh * 5 / 100))" 7 | plain)
  if ! [[ $read =~ 1[89][0-9]k.*1[89][0-9]k ]]; then
    fail "the dialog does not show an optimized R1 near 1.9K (read: $read)"
    return 1
  fi
  # The pointer over the disabled Stop button: the strip says what it does.
  xdotool mousemove "$((wx + ww * 22 / 100))" "$((wy + wh * 91 / 100))"
  sleep 1
  xdotool mousemove_relative 2 0
  sleep 1
  shot
  read=$(screen_text "$wx" "$((wy + wh * 95 / 100))" "$((ww * 60 / 100))" "$((wh * 5 / 100))" 7 | plain)
  if [[ $read != *stopstheoptimizer* ]]; then
    fail "the pointer over the disabled Stop button shows no prompt for it (read: $read)"
    return 1
  fi
  xdotool key alt+a
  sleep 1
  shot
  keep_shot applied
  xdotool key Escape
  if ! wait_for 20 window_gone "$opt"; then
    shot
    fail "Esc left the Optimize dialog open: $(alive && echo "still there" || death_note)"
    return 1
  fi
  alive || { fail "the program died after Apply: $(death_note)"; return 1; }
  # The analysis ends; the circuit saved holds the applied value, and after
  # Undo the value it had.
  key_to "$main" F3
  if ! wait_for 20 eval '[[ -z $(find_window "Transient Analysis") ]]'; then
    shot
    fail "F3 did not end the analysis"
    return 1
  fi
  local saved value
  for value in '1\.9[0-9]K' '1K'; do
    saved=$(stat -c %Y "$scratch/opt.cir")
    sleep 1.1
    [[ $value == 1K ]] && { key_to "$main" ctrl+z; sleep 1; }
    key_to "$main" ctrl+s
    if ! wait_for 20 eval '[[ $(stat -c %Y "$scratch/opt.cir") != "$saved" ]]'; then
      shot
      fail "ctrl+s did not save opt.cir: $(alive && echo "file unchanged" || death_note)"
      return 1
    fi
    if ! grep -aEq "^ONV=-38,-16,VALUE,${value}"$'\r'"?\$" "$scratch/opt.cir"; then
      fail "the saved circuit does not hold R1 = $value: $(grep -a 'VALUE' "$scratch/opt.cir" | tr '\r\n' '  ')"
      return 1
    fi
  done
}

# A stepped RC filter of 4,000 cases, long.ckt: long enough for Esc to stop it.
write_long_stepped_deck() {
  mkdir -p "$scratch/data"
  { printf 'stepped filter\nV1 IN 0 SIN(0 1 10K)\nR1 IN OUT 1K\nC1 OUT 0 100N\nR2 OUT 0 10K\n'
    printf '.TRAN 10U 2M\n.PRINT TRAN V(OUT)\n.STEP R2 LIST'
    for k in $(seq 1 4000); do printf ' %d' "$((1000 + k))"; done
    printf '\n.END\n'
  } >"$scratch/long.ckt"
}

# Esc during a long stepped run of a SPICE text whose cases run on workers:
# the run stops within seconds, the workers with it, the window stays, and the
# numeric output keeps the cases run before the stop.
case_stepped_text_escape() {
  write_long_stepped_deck
  launch_cpus=0-1 launch long.ckt /T
  press_run || return 1
  # The numeric output is written when the run ends: until Esc, there is none.
  local output="$scratch/data/long.TNO"
  sleep 8
  if [[ -e $output ]]; then
    fail "the long run ended before Esc could stop it"
    return 1
  fi
  main=$(find_window "^Tarnwick")
  activate "$main"
  xdotool key Escape
  if ! wait_file "$output" 30; then
    shot
    fail "Esc did not stop the run within 30 s: $(alive && echo "still running" || death_note)"
    return 1
  fi
  sleep 2
  shot
  keep_shot stopped
  if ! alive; then
    fail "Esc ended the program: $(death_note)"
    return 1
  fi
  local cases
  cases=$(grep -c "Stepping R2=" "$output")
  if ((cases < 1 || cases >= 4000)); then
    fail "the stopped run's numeric output holds $cases cases"
    return 1
  fi
}

# Run again after Esc stopped a long stepped run: the new run goes on until
# Esc stops it in turn, and is not ended at once by the last run's Esc.
case_stepped_text_run_after_escape() {
  write_long_stepped_deck
  launch_cpus=0-1 launch long.ckt /T
  press_run || return 1
  local output="$scratch/data/long.TNO" limits cases
  sleep 5
  main=$(find_window "^Tarnwick")
  activate "$main"
  xdotool key Escape
  if ! wait_file "$output" 30; then
    fail "Esc did not stop the first run within 30 s: $(alive && echo "still running" || death_note)"
    return 1
  fi
  sleep 2
  mv "$output" "$scratch/first.TNO"
  limits=$(find_window "Analysis Limits")
  if [[ -z $limits ]]; then
    fail "the limits dialog is gone after the stopped run"
    return 1
  fi
  activate "$limits"
  xdotool key F2
  sleep 8
  if [[ -e $output ]]; then
    fail "the run after Esc ended at once ($(grep -c "Stepping R2=" "$output") cases)"
    return 1
  fi
  activate "$main"
  xdotool key Escape
  if ! wait_file "$output" 30; then
    shot
    fail "Esc did not stop the second run within 30 s: $(alive && echo "still running" || death_note)"
    return 1
  fi
  sleep 2
  shot
  keep_shot stopped_again
  cases=$(grep -c "Stepping R2=" "$output")
  if ((cases < 1 || cases >= 4000)); then
    fail "the second stopped run's numeric output holds $cases cases"
    return 1
  fi
}

# Windows > Component Editor: a part added to a group of the shipped library,
# named, given a shape and a kind, saved when the editor closes, and placed
# on the schematic as the part to place.
case_component_editor() {
  local main editor tree_x tree_y count
  start_program "^Tarnwick" "the main window did not open" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  find_area || return 1
  activate "$main"
  xdotool key alt+w
  sleep 0.5
  xdotool key c
  expect_window "^Component Editor\$" 30 "Windows > Component Editor did not open the editor" || return 1
  editor=$window
  activate "$editor"
  geometry "$editor"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  cp "$last_shot" "$scratch/opened.xwd"
  # The tree fills the left of the dialog below the tool bar: its first item
  # is the library; the first group below it takes the new part.
  tree_x=$((wx + 40)) tree_y=$((wy + 90))
  xdotool mousemove "$tree_x" "$tree_y" click 1
  sleep 0.3
  xdotool key Home Right Down
  sleep 0.3
  xdotool key alt+a
  sleep 0.5
  xdotool type --delay 30 "DeskPart"
  xdotool key Tab
  sleep 0.3
  xdotool type --delay 80 "Resistor"
  xdotool key Tab
  sleep 0.3
  xdotool type --delay 80 "Resistor"
  xdotool key Tab
  sleep 0.5
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the editor did not settle after adding a part" || return 1
  cp "$last_shot" "$scratch/added.xwd"
  # The new part, selected, dragged onto the expand button of the Analog
  # Primitives group moves into that group. Both rows are found by what they
  # show: the part's by the selection's colour, the group's by its name.
  local lx ly lw lh sel_left sel_top sel_right sel_bottom part_y group_x group_y n_before n_after
  lx=$((wx + 10)) ly=$((tree_y - 12)) lw=300 lh=460
  read -r sel_left sel_top sel_right sel_bottom < <("$pixels" colourbox "$last_shot" "$lx" "$ly" "$lw" "$lh" 308CC6 30)
  if [[ -z ${sel_bottom:-} ]]; then
    fail "no selected row in the tree after adding a part"
    return 1
  fi
  part_y=$(((sel_top + sel_bottom) / 2))
  if ! ocr_word_before analog primitives "$lx" "$ly" "$lw" "$lh"; then
    fail "no Analog Primitives group read in the editor's tree"
    return 1
  fi
  # Left of the name, on the expand button.
  group_x=$((wordx - 30)) group_y=$wordy
  n_before=$(ocr_count Primitives "$lx" $((group_y - 8)) "$lw" 16)
  xdotool mousemove "$((sel_left + 80))" "$part_y" mousedown 1
  sleep 0.3
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove "$((sel_left + 80))" "$((part_y - (part_y - group_y) * step / 10))"
    sleep 0.05
  done
  xdotool mousemove "$group_x" "$group_y"
  sleep 0.3
  xdotool mousemove "$((group_x + 1))" "$group_y"
  sleep 0.5
  # While the button is down the group's row shows as the target, the part's
  # row no longer as selected, and the status line says what the drop does.
  shot
  cp "$last_shot" "$scratch/dragging.xwd"
  local target_ink part_ink status
  target_ink=$("$pixels" count "$last_shot" $((sel_left + 40)) $((group_y - 4)) 150 8 308CC6 30)
  part_ink=$("$pixels" count "$last_shot" $((sel_left + 40)) $((part_y - 4)) 150 8 308CC6 30)
  status=$(screen_text "$wx" $((wy + wh - 30)) $((ww * 2 / 3)) 30 | plain)
  xdotool mouseup 1
  if ((target_ink < 600 || part_ink > 100)); then
    fail "the drag does not highlight its target in the tree ($target_ink highlighted pixels on the group's row, $part_ink on the part's)"
    return 1
  fi
  if [[ $status != *movedeskpartintoanalogprimitives* ]]; then
    fail "the status line does not say where the drag drops (read: $status)"
    return 1
  fi
  sleep 1
  expect_settled 20 "$wx" "$wy" "$ww" "$wh" "the editor did not settle after a drag in its tree" || return 1
  cp "$last_shot" "$scratch/dragged.xwd"
  # The group counts one part more.
  n_after=$(ocr_count Primitives "$lx" $((group_y - 8)) "$lw" 16)
  if [[ -z $n_before || -z $n_after ]] || ((n_after != n_before + 1)); then
    fail "dropping the new part into Analog Primitives did not add it there (the group's count read \"$n_before\", then \"$n_after\")"
    return 1
  fi
  # Info on the library file opens a window of its own; Escape closes it.
  xdotool mousemove "$tree_x" "$tree_y" click 1
  sleep 0.3
  xdotool key Home
  sleep 0.3
  dialog_by_key "^Info\$" 20 "Info did not open the Info window" 20 xdotool key alt+i || return 1
  cp "$last_shot" "$scratch/info.xwd"
  activate "$window"
  xdotool key Escape
  sleep 0.5
  if [[ -n $(find_window "^Info\$") ]]; then
    shot
    fail "Escape did not close the Info window"
    return 1
  fi
  touch "$scratch/before-save"
  activate "$editor"
  xdotool key Escape
  sleep 1
  xdotool key Return
  if ! wait_for 20 sh -c "find '$scratch/library' -name '*.cmp' -newer '$scratch/before-save' | grep -q ."; then
    shot
    fail "closing the editor with Yes did not write the component library: $(alive && echo "no file" || death_note)"
    return 1
  fi
  if ! grep -qa DeskPart "$scratch"/library/*.cmp; then
    fail "the written component library lacks the new part DeskPart"
    return 1
  fi
  # The new part is the part to place: Component mode and a click drop it.
  activate "$main"
  geometry "$main"
  area_shot before_place || return 1
  xdotool key alt+o m
  sleep 0.3
  xdotool key c
  sleep 0.3
  xdotool mousemove $(grid_xy 30 20) click 1
  sleep 1
  answer_attributes "(DeskPart|Resistor)" 1K || return 1
  xdotool key alt+o m
  sleep 0.3
  xdotool key s
  area_shot placed || return 1
  count=$("$pixels" diff "$scratch/before_place.xwd" "$scratch/placed.xwd" "$ax" "$ay" "$aw" "$ah" 40)
  if ((count < 50)); then
    fail "no DeskPart shows where it was placed ($count pixels changed)"
    return 1
  fi
  if [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]]; then
    mkdir -p "$shots"
    for f in opened added dragging dragged info placed; do convert "xwd:$scratch/$f.xwd" "$shots/component_editor-$f.png" 2>/dev/null; done
  fi
}

# ---- the Component menu shows the part under its highlight ------------------------------
# Walking the Component menu with the arrows shows each highlighted part in a
# popup at the bottom left of the main window. The popup never takes the keys:
# the arrows go on moving the highlight (and the popup follows it), Enter takes
# the part under the highlight, and the popup goes with the menu.
case_component_preview() {
  local main px py pw ph count
  start_program "^Tarnwick" "the main window did not open" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  find_area || return 1
  activate "$main"
  release_modifiers
  # The popup's corner: the bottom left of the drawing area.
  px=$ax py=$((ay + ah - 200)) pw=260 ph=230
  area_shot closed || return 1
  # Analog Primitives > Passive Components > its first part, the resistor.
  xdotool key --delay 250 alt+c Right Right
  sleep 0.5
  wait_settled 20 "$px" "$py" "$pw" "$ph"
  cp "$last_shot" "$scratch/resistor.xwd"
  count=$("$pixels" diff "$scratch/closed.xwd" "$scratch/resistor.xwd" "$px" "$py" "$pw" "$ph" 40)
  if ((count < 200)); then
    fail "highlighting the resistor in the Component menu showed no preview at the bottom left ($count pixels changed)"
    return 1
  fi
  # Drawn as a placed part: its name, R1, in the attribute texts' green
  # (the popup covers what else of the page lies there).
  count=$("$pixels" count "$scratch/resistor.xwd" "$px" "$py" "$pw" "$ph" 00A000 110)
  if ((count < 8)); then
    fail "the preview showed the resistor without its name beside it ($count pixels of the attribute texts' colour)"
    return 1
  fi
  xdotool key Down
  sleep 0.5
  wait_settled 20 "$px" "$py" "$pw" "$ph"
  cp "$last_shot" "$scratch/next.xwd"
  count=$("$pixels" diff "$scratch/resistor.xwd" "$scratch/next.xwd" "$px" "$py" "$pw" "$ph" 40)
  if ((count < 50)); then
    fail "Down with the preview shown did not move the menu's highlight to another part ($count pixels of the preview changed)"
    return 1
  fi
  xdotool key Up
  sleep 0.5
  wait_settled 20 "$px" "$py" "$pw" "$ph"
  cp "$last_shot" "$scratch/back.xwd"
  count=$("$pixels" diff "$scratch/resistor.xwd" "$scratch/back.xwd" "$px" "$py" "$pw" "$ph" 40)
  if ((count > 20)); then
    fail "Up did not bring the highlight and the preview back to the resistor ($count pixels differ)"
    return 1
  fi
  xdotool key Return
  sleep 0.5
  area_shot chosen || return 1
  count=$("$pixels" diff "$scratch/closed.xwd" "$scratch/chosen.xwd" "$px" "$py" "$pw" "$ph" 40)
  if ((count > 20)); then
    fail "the preview stayed after the menu closed ($count pixels differ from before)"
    return 1
  fi
  xdotool mousemove $(grid_xy 30 20) click 1
  sleep 1
  answer_attributes Resistor 1K || return 1
  # Find Component shows its selected result in the same popup, beside its
  # result list and out over the dialog's right edge; Escape still reaches
  # the dialog, and the popup goes with it.
  local dialog dx dy dw dh
  activate "$main"
  xdotool key ctrl+shift+f
  expect_window "^Find Component\$" 20 "Ctrl+Shift+F did not open Find Component" || return 1
  dialog=$window
  geometry "$dialog"
  dx=$wx dy=$wy dw=$ww dh=$wh
  wait_settled 20 "$dx" "$dy" "$((dw + 200))" "$dh"
  cp "$last_shot" "$scratch/find.xwd"
  activate "$dialog"
  xdotool type --delay 50 "resistor"
  xdotool key Return
  sleep 1
  wait_settled 20 "$dx" "$dy" "$((dw + 200))" "$dh"
  cp "$last_shot" "$scratch/found.xwd"
  count=$("$pixels" diff "$scratch/find.xwd" "$scratch/found.xwd" "$((dx + dw + 2))" "$dy" 100 "$dh" 40)
  if ((count < 200)); then
    fail "Find Component showed no preview of its result beside the dialog ($count pixels changed right of it)"
    return 1
  fi
  xdotool key Escape
  sleep 1
  if [[ -n $(find_window "^Find Component\$") ]]; then
    shot
    fail "Escape did not close Find Component with its preview shown"
    return 1
  fi
  wait_settled 20 "$dx" "$dy" "$((dw + 200))" "$dh"
  count=$("$pixels" diff "$scratch/find.xwd" "$last_shot" "$((dx + dw + 2))" "$dy" 100 "$dh" 40)
  if ((count > 20)); then
    fail "the preview stayed after Find Component closed ($count pixels differ)"
    return 1
  fi
  if [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]]; then
    mkdir -p "$shots"
    for f in resistor next back chosen found; do convert "xwd:$scratch/$f.xwd" "$shots/component_preview-$f.png" 2>/dev/null; done
  fi
}

# ---- the colour menu of a curve row shows the palette as swatches --------------------------
case_colour_menu() {
  launch spice/rc-filter.ckt /T
  local dialog
  wait_limits || return 1
  geometry "$dialog"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot dialog
  # The first row's style strip: the third button (Colour) of the strip left
  # of the P cell, in the row below the grid header.
  local wordx="" wordy=""
  if ! ocr_word expression "$wx" "$wy" "$ww" "$wh"; then
    fail "the grid header is not read: $(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain | cut -c1-120)"
    return 1
  fi
  local pitch=${TW_COLOUR_PITCH:-21}
  xdotool mousemove $((wx + 2 + pitch + pitch / 4)) $((wordy + pitch)) click 1
  sleep 1
  shot
  keep_shot menu
  # 64 swatches, eight to a column: a block at least 8 swatches wide of
  # saturated colours appears beside the click.
  local colours
  colours=$(convert "xwd:$last_shot" -crop "400x300+$((wx + 2 + pitch))+$((wordy + pitch))" +repage \
    -colors 64 -unique-colors txt:- 2>/dev/null | grep -c '#')
  if ((colours < 12)); then
    fail "no swatch menu opened at the colour button (only $colours colours there)"
    return 1
  fi
  # A click on a swatch of the second column gives the row its colour.
  local bx=$((wx + 2 + pitch + pitch / 4)) by=$((wordy + pitch)) sx sy want got
  sx=$((bx + 26)) sy=$((by + 26))
  pixel() { convert "xwd:$last_shot" -crop "1x1+$1+$2" +repage -format '%[hex:p{0,0}]' info:- 2>/dev/null; }
  want=$(pixel "$sx" "$sy")
  xdotool mousemove "$sx" "$sy" click 1
  sleep 1
  shot
  keep_shot chosen
  got=$(pixel "$bx" "$by")
  if [[ -z $want || $got != "$want" ]]; then
    fail "the row's colour button shows #$got after choosing the swatch of colour #$want"
    return 1
  fi
  # By keys: Down takes the first swatch, Right the one beside it, two Downs
  # the third of that column; Enter chooses it.
  xdotool mousemove "$bx" "$by" click 1
  sleep 1
  # Off the menu, so that only the keys move its highlight.
  xdotool mousemove $((bx - 30)) $((by - 30))
  sleep 0.3
  local side=${TW_SWATCH_SIDE:-18}
  xdotool key Down Right Down Down
  sleep 0.5
  shot
  keep_shot keys
  want=$(pixel "$sx" $((sy + side)))
  xdotool key Return
  sleep 1
  shot
  keep_shot keys_chosen
  got=$(pixel "$bx" "$by")
  if [[ -z $want || $got != "$want" ]]; then
    fail "the row's colour button shows #$got after choosing by keys the swatch of colour #$want"
    return 1
  fi
}

# ---- probe mode on a netlist: a click on a node word adds its curve ---------------------------
# Probe Transient of a SPICE deck; in its text a click on the node word OUT
# of the statement C2 OUT 0 plots V(OUT) (the first curve colour, blue).
case_probe_text() {
  open_text spice/rc-filter.ckt || return 1
  enter_probe || return 1
  local px=$((wx + ww / 2)) py=$wy pw=$((ww / 2)) ph=$((wh / 2)) before after word wordx="" wordy=""
  before=$("$pixels" columns "$last_shot" "$px" "$py" "$pw" "$ph" 0000FF 40)
  # The deck's text shares the main window with the plot: its words are read where they show.
  for word in out mid; do
    ocr_word "$word" "$wx" "$wy" "$ww" "$wh" && break
  done
  if [[ -z ${wordx:-} ]]; then
    fail "the words OUT and MID of the deck are not read on the screen: $(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain | cut -c1-200)"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 2
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the plot did not settle after the click"; return 1; }
  keep_shot clicked
  after=$("$pixels" columns "$last_shot" "$px" "$py" "$pw" "$ph" 0000FF 40)
  if ((after * 100 < pw * 40)); then
    fail "a click on the word $word plotted no curve: #0000FF in $after of $pw columns (before: $before); commonest colours:" \
      $("$pixels" top "$last_shot" "$px" "$py" "$pw" "$ph" 6 | awk '{printf "#%s ", $1}')
    return 1
  fi
}

# ---- the Watch window comes back with its analysis, and F10 opens its Format dialog ----------
case_watch_reopen() {
  { cat "$top/data/examples/transistor-amp.cir"
    printf '\r\n[Watch]\r\nAnalysis=Transient\r\nExpr[0]=TIME*1000\r\nExprPercentWidth=60\r\nShowWin=True\r\n'
  } >"$scratch/reopen.cir"
  launch reopen.cir /T
  expect_window "Analysis Limits" 90 "the analysis did not open" || return 1
  main=$(find_window "^Tarnwick")
  if ! wait_watch 20; then
    fail "the Watch window open when the analysis last closed did not open with it: $(alive && echo "no window" || death_note)"
    return 1
  fi
  keep_shot opened
  # The border between the Expr and Value headers (the grey line in the
  # header row) dragged 80 pixels to the left moves the Value column with it.
  local wordx="" wordy="" before after
  # The row of the headers from Value: Expr lies next to the window's tool
  # bar, whose pictures the reading may run into.
  if ! ocr_word value "$wx" "$wy" "$ww" "$wh"; then
    fail "the Watch window's Value header is not read: $(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain | cut -c1-120)"
    return 1
  fi
  border_x() {
    convert "xwd:$last_shot" -crop "${ww}x1+$wx+$wordy" +repage txt:- 2>/dev/null |
      awk -F'[,: ]+' -v left="$wx" '/#A0A0A0/ && $1 > 40 {print left + $1; exit}'
  }
  before=$(border_x)
  if [[ -z $before ]]; then
    fail "no border between the Watch headers in the row of Expr (y $wordy)"
    return 1
  fi
  xdotool mousemove "$before" "$wordy" mousedown 1 mousemove $((before - 40)) "$wordy" \
    mousemove $((before - 80)) "$wordy" mouseup 1
  sleep 1
  shot
  after=$(border_x)
  keep_shot dragged
  if [[ -z $after ]] || ((after > before - 70 || after < before - 90)); then
    fail "dragging the header border from x $before to $((before - 80)) left it at x ${after:-nowhere}"
    return 1
  fi
  # F10 on the list: the Format dialog of its values.
  activate "$main"
  release_modifiers
  xdotool mousemove $((wx + ww / 4)) $((wy + wh / 2)) click 1
  sleep 0.5
  xdotool key F10
  expect_window "^Format\$" 20 "F10 on the Watch window opened no Format dialog" || return 1
  activate "$window"
  xdotool key Escape
  local end=$((SECONDS + 10))
  while [[ -n $(find_window "^Format\$") ]] && ((SECONDS < end)); do sleep 0.5; done
  if ! alive || [[ -n $(find_window "^Format\$") ]]; then
    shot
    fail "Esc did not close the Format dialog: $(alive && echo "it stays" || death_note)"
    return 1
  fi
}

# ---- the Shape Editor: a tool button's tip and prompt --------------------------------------
# Resting the pointer on the Rect button shows its tool tip ("Rectangle")
# beside the pointer and what the tool does along the editor's bottom.
case_shape_editor_tips() {
  local main editor text
  open_shape_editor || return 1
  # The tool buttons run along the top, right of the library box.
  if ! ocr_word rect "$((wx + ww / 3))" "$wy" "$((ww * 2 / 3))" 60; then
    fail "no Rect button read along the top of the editor"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy"
  sleep 0.3
  xdotool mousemove "$((wordx + 2))" "$((wordy + 1))"
  sleep 2
  shot
  keep_shot tip
  text=$(screen_text "$((wordx - 40))" "$((wordy + 5))" 260 60 | plain)
  if [[ $text != *rectangle* ]]; then
    fail "no tool tip naming the Rect tool under the pointer (read: $text)"
    return 1
  fi
  text=$(screen_text "$wx" "$((wy + wh - 30))" "$((ww * 2 / 3))" 30 | plain)
  if [[ $text != *drawsarectangle* ]]; then
    fail "the editor's bottom line does not say what the Rect tool does (read: $text)"
    return 1
  fi
}

# ---- the Printer Preview of an analysis: windows placed by hand ----------------------------
# With Auto Tile off, Tile stacks the schematic page over the plot; dragging
# the plot's bottom-right handle to the middle of the sheet shrinks it: its
# handles leave the sheet's corner and stand where the mouse let go.
case_plot_print_preview() {
  launch transistor-amp.cir /T
  expect_window "Analysis Limits" 90 "the analysis did not open" || return 1
  xdotool windowmove --sync "$window" 3000 3000 >/dev/null 2>&1
  main=$(find_window "^Tarnwick")
  activate "$main"
  release_modifiers
  xdotool key alt+f
  sleep 0.5
  xdotool key v
  expect_window "^Printer Preview\$" 30 "File > Print Preview opened no Printer Preview" || return 1
  local dialog=$window box bx by bw bh corner after
  if xdotool search --onlyvisible --name "Analysis Limits" >/dev/null 2>&1; then
    fail "the Analysis Limits window stayed open under the Printer Preview"
    return 1
  fi
  geometry "$dialog"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot opened
  # The sheet: everything not dialog grey below the controls.
  local right bottom
  read -r bx by right bottom < <("$pixels" inkbox "$last_shot" $((wx + 4)) $((wy + wh / 8)) $((ww - 8)) $((wh * 7 / 8 - 4)) EFEFEF 8)
  bw=$((right - bx + 1)) bh=$((bottom - by + 1))
  if [[ -z $bottom ]] || ((bw < 200 || bh < 150)); then
    fail "no page box found in the Printer Preview (\"$bx $by $right $bottom\")"
    return 1
  fi
  # The windows sit in the paper's printable area, drawn dotted inside the
  # paper's white: from here on the sheet is that area.
  local px py
  read -r px py right bottom < <("$pixels" inkbox "$last_shot" "$bx" "$by" "$bw" "$bh" FFFFFF 8)
  if [[ -z $bottom ]] || ((px < bx + 4 || py < by + 4 || right > bx + bw - 5 || bottom > by + bh - 5)); then
    fail "no printable area inside the paper (\"$px $py $right $bottom\" in $bx $by $bw $bh)"
    return 1
  fi
  bx=$px by=$py bw=$((right - px + 1)) bh=$((bottom - py + 1))
  # Hand placement shows each window's handles (navy); Auto Tile hides them.
  if (($("$pixels" count "$last_shot" "$bx" "$by" "$bw" "$bh" 000080 30) == 0)); then
    if ! ocr_word auto "$wx" "$wy" "$ww" $((by - wy)); then
      fail "Auto Tile does not read in the Printer Preview"
      return 1
    fi
    xdotool mousemove "$wordx" "$wordy" click 1
    sleep 0.5
  fi
  key_to "$dialog" alt+t
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot tiled
  # The analysis window, not yet run, shows its frame and grid (grey) below
  # the schematic rather than a blank sheet.
  local grid
  grid=$("$pixels" count "$last_shot" $((bx + 4)) $((by + bh * 3 / 5)) $((bw - 8)) $((bh * 2 / 5 - 8)) 808080 30)
  if ((grid < 1000)); then
    fail "the analysis window not yet run shows no grid on the sheet ($grid grey pixels)"
    return 1
  fi
  corner=$("$pixels" count "$last_shot" $((bx + bw - 30)) $((by + bh - 30)) 30 30 000080 30)
  if ((corner < 10)); then
    fail "no handle in the sheet's bottom-right corner after Tile ($corner navy pixels)"
    return 1
  fi
  # The schematic on top fits whole: its top wire, from R1 across to V1,
  # shows along the window's top edge instead of lying cut off above it.
  local wire
  wire=$("$pixels" count "$last_shot" $((bx + 2)) $((by + 2)) $((bw - 4)) 12 008000 40)
  if ((wire < 200)); then
    fail "the schematic is cut off: its top wire does not show ($wire green pixels along the top)"
    return 1
  fi
  local x=$((bx + bw - 2)) y=$((by + bh - 2)) tx=$((bx + bw / 2)) ty=$((by + bh * 3 / 4))
  xdotool mousemove "$x" "$y" mousedown 1
  sleep 0.2
  xdotool mousemove $(((x + tx) / 2)) $(((y + ty) / 2))
  sleep 0.2
  xdotool mousemove "$tx" "$ty"
  sleep 0.2
  xdotool mouseup 1
  xdotool mousemove $((wx + 5)) $((wy + wh - 5))
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot dragged
  corner=$("$pixels" count "$last_shot" $((bx + bw - 30)) $((by + bh - 30)) 30 30 000080 30)
  after=$("$pixels" count "$last_shot" $((tx - 15)) $((ty - 15)) 30 30 000080 30)
  if ((corner > 0 || after < 10)); then
    fail "the drag did not resize the plot ($corner navy pixels left in the corner, $after where the mouse let go)"
    return 1
  fi
  key_to "$dialog" alt+c
  sleep 1
  if xdotool search --name "^Printer Preview\$" >/dev/null 2>&1; then
    fail "Close did not close the Printer Preview"
    return 1
  fi
}

# ---- the plot's frame and its curves' places ----------------------------------------------
# The plot frame of the last shot in fl ft fr fb and its colour in fc (black, or the grey of a
# circuit's own plot settings): of the rows mostly in that colour, those of one left and right
# end (the frame's top and bottom, and solid grid lines on paper; not the edges of tool and
# status bars) that lie farthest apart. 1 when none is found.
plot_frame() {
  local row box found
  for fc in 000000 808080; do
    found=$(for row in $("$pixels" rows "$last_shot" "$wx" "$wy" "$ww" "$wh" "$fc" 40); do
      box=$("$pixels" colourbox "$last_shot" "$wx" "$row" "$ww" 1 "$fc" 40)
      [[ -n $box ]] && echo "$box"
    done | awk '{ key = int(($1 + 2) / 5) " " int(($3 + 2) / 5)
                  if (!(key in top)) { top[key] = $2; left[key] = $1; right[key] = $3 }
                  bottom[key] = $2 }
                END { for (k in top) if (bottom[k] - top[k] > span) { span = bottom[k] - top[k]; best = k }
                      if (span) print left[best], top[best], right[best], bottom[best] }')
    read -r fl ft fr fb <<<"$found"
    [[ -n $fb && $fb -gt $((ft + 50)) && $fr -gt $((fl + 100)) ]] && return 0
  done
  return 1
}

# Where the blue curve reaches inside the frame, in thousandths of the frame's height from
# its top: "highest lowest".
curve_reach() {
  local top bottom h=$((fb - ft))
  read -r _ top _ bottom < <("$pixels" colourbox "$last_shot" $((fl + 1)) $((ft + 1)) $((fr - fl - 1)) $((fb - ft - 1)) 0000FF 40)
  [[ -n $bottom ]] || return 1
  echo $(((top - ft) * 1000 / h)) $(((bottom - ft) * 1000 / h))
}

# Cursor mode adds legend lines under the plot and so makes the plot lower; the curve must
# follow the new frame (its peaks and troughs at the same fractions of it), not stay where
# it was drawn before, and again when Cursor mode ends.
case_plot_cursor_axes() {
  printf 'Sine\nV1 A 0 SIN(0.1 1 1K)\nR1 A 0 1K\n.TRAN 0.01M 5M\n.PLOT TRAN V(A)\n.END\n' >"$scratch/sine.ckt"
  launch sine.ckt /T
  press_run && wait_plot || return 1
  local reach before height step key
  if ! plot_frame || ! before=$(curve_reach); then
    fail "no plot frame with the blue curve inside (frame \"${fl:-} ${ft:-} ${fr:-} ${fb:-}\")"
    return 1
  fi
  keep_shot plot
  height=$((fb - ft))
  for step in "cursor mode:F8" "back in scale mode:F7"; do
    key=${step##*:}
    activate "$main"
    xdotool key "$key"
    sleep 0.5
    expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the plot did not settle in ${step%%:*}" || return 1
    keep_shot "$key"
    if ! plot_frame || ! reach=$(curve_reach); then
      fail "${step%%:*}: no plot frame with the blue curve inside"
      return 1
    fi
    if [[ $key == F8 ]] && ((fb - ft >= height)); then
      fail "cursor mode did not make the plot lower for its readouts ($height px before, $((fb - ft)) now)"
      return 1
    fi
    read -r b_top b_bottom <<<"$before"
    read -r r_top r_bottom <<<"$reach"
    if ((r_top < b_top - 8 || r_top > b_top + 8 || r_bottom < b_bottom - 8 || r_bottom > b_bottom + 8)); then
      fail "${step%%:*}: the curve reaches from $r_top to $r_bottom thousandths of the frame's height, not from $b_top to $b_bottom as before: it is not drawn by the new frame's scale"
      return 1
    fi
  done
}

# Each curve's Y scale (left of the frame) and legend name (under it) show in the curve's
# colour: blue and red, not the olive of blue's inverse.
case_plot_legend_colours() {
  printf 'Two\nV1 A 0 SIN(0.1 1 1K)\nR1 A B 3K\nR2 B 0 1K\n.TRAN 0.01M 5M\n.PLOT TRAN V(A) V(B)\n.END\n' >"$scratch/two.ckt"
  launch two.ckt /T
  press_run && wait_plot || return 1
  keep_shot plot
  if ! plot_frame; then
    fail "no plot frame found"
    return 1
  fi
  local where region name colour count olive
  for where in "scale:$wx $ft $((fl - wx)) $((fb - ft))" "legend:$fl $((fb + 1)) $((fr - fl)) $((wy + wh - fb - 1))"; do
    region=${where#*:}
    olive=$("$pixels" count "$last_shot" $region 808000 40)
    if ((olive > 0)); then
      fail "the ${where%%:*} region shows $olive olive pixels: a curve's text is not in its colour"
      return 1
    fi
    for name in blue red; do
      colour=${colour_of[$name]}
      count=$("$pixels" count "$last_shot" $region "$colour" 40)
      if ((count < 20)); then
        fail "the ${where%%:*} region shows no $name text ($count pixels)"
        return 1
      fi
    done
  done
}

case_plot_print_scales() {
  printf 'Sine\nV1 A 0 SIN(0.1 1 1K)\nR1 A 0 1K\n.TRAN 0.01M 5M\n.PLOT TRAN V(A)\n.END\n' >"$scratch/sine.ckt"
  launch sine.ckt /T
  press_run && wait_plot || return 1
  keep_shot plot
  activate "$main"
  release_modifiers
  xdotool key alt+f
  sleep 0.5
  dialog_by_key "^Printer Preview\$" 30 "File > Print Preview opened no Printer Preview" 30 xdotool key v || return 1
  local dialog=$window pdf="$scratch/sine-analysis.pdf"
  keep_shot preview
  check_sine_peaks "the Printer Preview" || return 1
  # Printed from the preview: the page shows the same.
  key_to "$dialog" alt+p
  expect_window "^Print\$" 60 "Print... showed no print dialog" || return 1
  activate "$window"
  xdotool key Return
  if ! wait_for 60 test -s "$pdf" || ! wait_for 30 grep -aq '%%EOF' "$pdf"; then
    shot
    fail "printing wrote no complete $pdf: $(alive && echo "no file" || death_note)"
    return 1
  fi
  if ! pdftoppm -r 100 -f 1 -l 1 "$pdf" "$scratch/page" || ! convert "$scratch"/page*.ppm "xwd:$scratch/page.xwd"; then
    fail "pdftoppm cannot read the PDF"
    return 1
  fi
  last_shot="$scratch/page.xwd" wx=0 wy=0
  read -r ww wh < <(convert "$last_shot" -format '%w %h' info:)
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && convert "$last_shot" "$shots/$case_name-page.png"
  check_sine_peaks "the printed page"
}

# The sine of case_plot_print_scales (1 V around 0.1 V, 1 kHz over 5 ms) drawn by the plot's
# scales: five peaks across the frame of the last shot, at 0.25 ms, 1.25 ms ... 4.25 ms, that
# is at 50, 250 ... 850 thousandths of its width. `where` names the picture.
check_sine_peaks() {
  local where=$1 reach top peaks expected=(50 250 450 650 850) i at
  if ! plot_frame || ! reach=$(curve_reach); then
    fail "$where shows no plot frame with the blue curve inside (frame \"${fl:-} ${ft:-} ${fr:-} ${fb:-}\")"
    return 1
  fi
  top=$((ft + ${reach%% *} * (fb - ft) / 1000))
  peaks=$(colour_runs x $((fl + 1)) "$top" $((fr - fl - 1)) 4 0000FF |
    awk -v w=$((fr - fl - 1)) '{ at = $1 * 1000 / w }
      # The two flanks of one peak just under its top make one peak.
      n && at - last < 40 { sum += at; n++; last = at; next }
      n { print int(sum / n) } { sum = at; n = 1; last = at } END { if (n) print int(sum / n) }')
  if [[ $(wc -l <<<"$peaks") -ne 5 ]]; then
    fail "$where shows $(wc -l <<<"$peaks") peaks of the 1 kHz sine over 5 ms, not 5 (at $(tr '\n' ' ' <<<"$peaks")thousandths of the frame)"
    return 1
  fi
  i=0
  for at in $peaks; do
    if ((at < expected[i] - 15 || at > expected[i] + 15)); then
      fail "$where shows the sine's peaks at $(tr '\n' ' ' <<<"$peaks")thousandths of the frame's width, not at ${expected[*]}"
      return 1
    fi
    i=$((i + 1))
  done
}

# The centres of the runs of grid lines across one axis of the frame: the frame's inside
# (without a margin of 3) made white but for the frame's colour, averaged to one line or column.
grid_lines() {
  colour_runs "$1" $((fl + 3)) $((ft + 3)) $((fr - fl - 5)) $((fb - ft - 5)) "$fc"
}

# The centres of the runs of a colour along one axis (x or y) of the region x y w h of the
# last shot, from the region's start: the region made white but for the colour, averaged to
# one line or column.
colour_runs() {
  local axis=$1 x=$2 y=$3 w=$4 h=$5 colour=$6 size
  [[ $axis == x ]] && size="${w}x1!" || size="1x${h}!"
  convert "xwd:$last_shot" -crop "${w}x${h}+${x}+${y}" +repage \
    -fuzz 25% -fill white +opaque "#$colour" -colorspace Gray -resize "$size" -depth 8 txt:- 2>/dev/null |
    awk -v axis="$axis" -F'[,: ]+' 'NR > 1 {
        at = axis == "x" ? $1 : $2; grey = $0; sub(/.*gray\(/, "", grey); grey += 0
        if (grey < 250) { if (start < 0) start = at; last = at } else if (start >= 0) { print int((start + last) / 2); start = -1 }
      } BEGIN { start = -1 } END { if (start >= 0) print int((start + last) / 2) }'
}

# Evenly spaced lines, a few of them: a linear grid, not decades.
evenly_spaced() {
  awk 'NR > 1 { gap = $1 - prev; if (min == "" || gap < min) min = gap; if (gap > max) max = gap } { prev = $1; n++ }
       END { exit !(n >= 3 && n <= 12 && max - min <= 3) }'
}

# A schematic that keeps no curve rows of its own (as a new one) gets default rows at its
# first run: its transient plots time and voltage on linear axes, not on decades.
case_plot_new_linear() {
  awk '/^\[/ { skip = ($0 ~ /^\[WaveForm\]/) } !skip' "$top/data/examples/rc-filter.cir" >"$scratch/fresh.cir"
  launch fresh.cir /T
  press_run && wait_plot || return 1
  keep_shot plot
  if ! plot_frame; then
    fail "no plot frame found"
    return 1
  fi
  local axis lines
  for axis in x y; do
    lines=$(grid_lines "$axis")
    if ! evenly_spaced <<<"$lines"; then
      fail "the $axis axis is not linear: its grid lines stand at $(tr '\n' ' ' <<<"$lines")"
      return 1
    fi
  done
  check_curves blue
}

# ---- Monte Carlo: File > Load MC File ---------------------------------------------------------
# File > Load MC File... with the report $1, then the case window it opens
# (title pattern $2) picked from the Windows menu (its second item, or its
# first); fails the case with WHAT ($3) when none comes. The window's id in
# `window`.
load_mc_case() {
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+f m
  answer_file_dialog "Open MC" "$1" || return 1
  sleep 3
  local k
  for k in 2 1; do
    activate "$main"
    xdotool key alt+w
    sleep 0.5
    shot
    keep_shot "windows-$k"
    xdotool key "$k"
    wait_window "$2" 10 && break
  done
  if [[ -z $window ]]; then
    shot
    fail "$3: $(alive && echo "no window" || death_note)"
    return 1
  fi
  sleep 2
}

# A numeric output with one failure report beside its deck: File > Load MC
# File... asks for it in "Open MC" and opens the case dv1.ckt, whose text holds
# the drawn model under its new name; the deck's own window stays in front and
# the case is the Windows menu's other entry.
case_load_mc_file() {
  printf 'divider\nV1 A 0 1\nR1 A B 1K RA\nR2 B 0 1K RA\n.MODEL RA RES(R=1 LOT=5%%)\n.TRAN 1U 2U\n.END\n' >"$scratch/dv.ckt"
  printf ' Temperature=27 Case=2\nV(B)>0.5 occurred for the following parameters:\nmodel for: R1 R2 \n.MODEL RA RES(R=1.0312 LOT=5%%)\n' \
    >"$scratch/dv.TNO"
  open_text "$scratch/dv.ckt" || return 1
  load_mc_case "$scratch/dv.TNO" "dv1\\.ckt" "Load MC File opened no case window" || return 1
  geometry "$window"
  shot
  keep_shot case
  local read
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *ra1res* ]]; then
    fail "the case window shows no drawn model RA_1 (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  [[ ! -e $scratch/dv1.ckt ]] || { fail "the case was written before the user saved it"; return 1; }
}

# The same on a schematic: rc-filter.cir with R1 on a tolerance model RMOD
# becomes the case sch1.cir, an unsaved copy whose R1 uses the drawn RMOD_1.
case_load_mc_schematic() {
  local statement='.MODEL RMOD RES (R=1 LOT=10%)'
  awk -v statement="$statement" '
    /^ONV=-38,-16,VALUE,1K/ {print; getline; print; print "\n[Attr]\nONV=-38,-2,MODEL,RMOD\nStyle=8192"; next}
    /^Len=/ {print "Len=" length(statement); next}
    /^\.MODEL SIN1 SIN/ {print statement; next}
    {print}' "$top/data/examples/rc-filter.cir" >"$scratch/sch.cir"
  printf ' Temperature=27 Case=2\nV(OUT)>0.5 occurred for the following parameters:\nmodel for: R1 \n.MODEL RMOD RES (R=1.0312 LOT=10%%)\n' \
    >"$scratch/sch.TNO"
  start_program "sch\\.cir" "the window of sch.cir did not open" sch.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  load_mc_case "$scratch/sch.TNO" "sch1\\.cir" "Load MC File opened no case window for the schematic" || return 1
  shot
  keep_shot case
  [[ ! -e $scratch/sch1.cir ]] || { fail "the schematic case was written before the user saved it"; return 1; }
}

# ---- Older circuit files -------------------------------------------------------------------
# A hand-written circuit file of the fifth generation's line layout (a
# resistor and a ground joined by a wire, a filled box, a grid text and a text
# page; parts blue and wires green by its colour table, zoom 0.5) opens
# through File > Open with its drawing and no error box; File > Translate >
# Schematic to Old Version... shows its dialog, whose OK writes the file in
# that layout again, and the written file opens as well.
old_circuit_file() {
  local text='.tran 1u 1m'
  {
    printf '%s\r\n' 5.03 "Tarnwick V" "Quennard Software" "" ":**** fonts ****" 1 Arial \
      ":**** components ****" 4 \
      Resistor "0,20,14,0,0,0,2" PART R1 "8192,0,0,10,-8" VALUE 10K "8192,0,0,10,4" 0 \
      Ground "0,20,26,0,0,0,0" 0 \
      "" "1,20,18,20,26,0,0,0,0" 0 \
      "" "2,34,8,44,14,4,809,4,0" 0 0 \
      ":**** grid text ****" 1 "8,30,0,0,0,0,0" ".define X 2" \
      ":**** analysis limits ****" 3 1m 1u 51 27 5 "1MEG,1" 50 27 5 "" "" 6 "" None "0,1,0.1" "" 51 27 5 \
      ":**** analysis options ****" "0,0,0"
    local monitor
    for monitor in transient ac dc; do
      printf '%s\r\n' ":**** $monitor analysis monitor ****" 1 5 "0,12,A" T "V(1)" "" "" 5.3
    done
    printf '%s\r\n' ":**** monte carlo ****" 5 0 "" "" "" "" "" 0 "" "" "" "" "" 0 "" "" "" "" "" \
      ":**** dsp ****" 3 1 1024 1 1024 \
      ":**** stepping ****" 5 "" "" "" "" "" -1 \
      ":**** analysis elements ****" 0 \
      ":**** analysis optimize ****" ",,,0,0,0," ",,,0,0,0," ",,,0,0,0," 10 "0,0,0,0" \
      ":**** window placement ****" 0,0,0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0,0,0 \
      0,0,0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0,0,0 \
      ":**** window font colors ****" 0,0 0,0 0,0 0,0 0,0 0,0 0,0 \
      ":**** schematic options ****" "0.5,1,48" \
      ":**** quads ****" "0,0,0,0,1,0,0,," "0.5,0.5,,,0.5,0.5,,,0.5,0.5,,,0.5,0.5,,,0,0" 4099 \
      ":**** circuit fonts and colors ****" 0,12 0,2 0,0 0,0 0,0 0,0 0,0 0,0 0,0 1 0,0 0,0 0 0 ",,,,,,,,," \
      ":**** text page data ****" 0,0 "${#text}" ":**** text page ****"
    printf '%s\r\n' "$text"
  } >"$1"
}

# The circuit `name` ($1), open in `main`, shows its parts in blue and its
# wires in green in its drawing area, shot as $2; fails the case (1) otherwise.
shows_parts_and_wires() {
  find_area || return 1
  area_shot "$2" || return 1
  keep_shot "$2"
  local colour what count
  for colour in 0000FF:parts 008000:wires; do
    what=${colour#*:} colour=${colour%%:*}
    count=$("$pixels" count "$last_shot" "$ax" "$ay" "$aw" "$ah" "$colour" 40)
    if ((count < 40)); then
      fail "$1 shows no $what: $count pixels of #$colour"
      return 1
    fi
  done
}

# The circuit window of `name` open and settled, its drawing area in ax ay aw
# ah; no error box.
old_circuit_shows() {
  local name=$1
  expect_window "$name" 30 "$name did not open" || return 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  if [[ -n $(find_window "^TW8 Error") ]]; then
    shot
    fail "opening $name showed an error box"
    return 1
  fi
  shows_parts_and_wires "$name" "$2" || return 1
  local read
  read=$(screen_text "$ax" "$ay" "$aw" "$ah" 6 | plain)
  if [[ $read != *define* ]]; then
    fail "$name shows no grid text .define X 2 (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
}

case_old_version() {
  old_circuit_file "$scratch/data/old503.cir"
  start_program "^Tarnwick" "the program did not start" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  release_modifiers
  xdotool key alt+f o
  answer_file_dialog "Open" "$scratch/data/old503.cir" || return 1
  old_circuit_shows "old503.cir" opened || return 1

  activate "$main"
  release_modifiers
  xdotool key --delay 200 alt+f l o
  expect_window "^Save As Old Version\$" 20 "Schematic to Old Version... opened no dialog" || return 1
  local dialog=$window
  sleep 1
  shot
  keep_shot dialog
  geometry "$dialog"
  local read
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  local want
  # The file offered is the circuit's name with the generation's suffix,
  # never the circuit's own file.
  for want in tw5version1 tw5version2 tw6 tw7 browse old503tw5v1; do
    if [[ $read != *$want* ]]; then
      fail "the Save As Old Version dialog does not show $want (read: \"$(cut -c1-300 <<<"$read")\")"
      return 1
    fi
  done
  # A name of our own, then OK with the first radio (the one a new run
  # starts with).
  activate "$dialog"
  if ! ocr_word browse "$wx" "$wy" "$ww" "$wh"; then
    fail "no Browse... button found in the Save As Old Version dialog"
    return 1
  fi
  # The path field lies right above the Browse... button, from its left edge.
  xdotool mousemove $((wordx + 60)) $((wordy - 26)) click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 "$scratch/data/again503.cir"
  xdotool key Return
  if ! wait_file "$scratch/data/again503.cir" 20; then
    shot
    fail "OK wrote no again503.cir"
    return 1
  fi
  if [[ $(head -c 4 "$scratch/data/again503.cir") != 5.03 ]]; then
    fail "again503.cir is not a 5.03 file: $(head -c 40 "$scratch/data/again503.cir" | tr '\r\n' '  ')"
    return 1
  fi
  # The text page as the circuit's editor holds it, not an empty one.
  if ! grep -q '^\.tran 1u 1m' "$scratch/data/again503.cir"; then
    fail "again503.cir lost the text page's .tran 1u 1m: $(tail -c 80 "$scratch/data/again503.cir" | tr '\r\n' '  ')"
    return 1
  fi
  activate "$main"
  release_modifiers
  xdotool key alt+f o
  answer_file_dialog "Open" "$scratch/data/again503.cir" || return 1
  old_circuit_shows "again503.cir" reopened || return 1
}

# ---- File > Protect ---------------------------------------------------------------------------
# The amplifier written protected. File > Protect... (Alt+F, R) asks for the password twice,
# hidden as it is typed: two that differ leave OK greyed (Return does nothing) and Esc writes
# nothing; two that agree lead to the Save As question, and the file written is scrambled.
# Opened again it asks for the password: a wrong one is refused with "Incorrect password.
# Access denied.", the right one (in other letter case) shows the circuit.
open_protect() {
  activate "$main"
  release_modifiers
  xdotool key --delay 200 alt+f r
  expect_window '^Protect$' 20 "File > Protect... opened no dialog" || return 1
}

# Opens `path` through File > Open and answers the password question with `typed`.
open_protected() {
  activate "$main"
  release_modifiers
  xdotool key alt+f o
  answer_file_dialog "Open" "$1" || return 1
  expect_window '^Password$' 20 "opening $(basename "$1") asked no password" || return 1
  local ask=$window read
  geometry "$ask"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot "ask-$2"
  # The main window's title while the question shows (a maximised circuit
  # window puts its name there in brackets).
  title_while_asked=$(xdotool getwindowname "$main" 2>/dev/null)
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *passwordprotected* ]]; then
    fail "the password question does not read \"This file is password protected\" (read: ${read:0:200})"
    return 1
  fi
  activate "$ask"
  xdotool type --delay 40 "$2"
  xdotool key Return
}

case_protect_file() {
  launch amp.cir
  expect_window "amp.cir" 90 "amp.cir did not open" || return 1
  main=$(find_window "^Tarnwick")
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"

  open_protect || return 1
  local dialog=$window read
  geometry "$dialog"
  wait_settled 20 "$wx" "$wy" "$ww" "$wh" || true
  on_top "$dialog" "the Protect dialog" || return 1
  activate "$dialog"
  xdotool type --delay 40 "abcdef"
  xdotool key Tab
  xdotool type --delay 40 "abcdeg"
  xdotool key Return
  sleep 1
  if [[ -z $(find_window '^Protect$') ]]; then
    shot
    fail "Return closed the Protect dialog over two different passwords"
    return 1
  fi
  geometry "$dialog"
  shot
  keep_shot differing
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  for word in password confirm cancel; do
    if [[ $read != *"$word"* ]]; then
      fail "the Protect dialog does not read \"$word\" (read: ${read:0:300})"
      return 1
    fi
  done
  if [[ $read == *abcde* ]]; then
    fail "the Protect dialog shows the typed password (read: ${read:0:300})"
    return 1
  fi
  key_to "$dialog" Escape
  if ! wait_for 10 window_gone "$dialog"; then
    shot
    fail "Esc did not close the Protect dialog"
    return 1
  fi
  sleep 1
  if [[ -n $(find_window '^Save As$') ]] || ! cmp -s "$top/data/examples/amp.cir" "$scratch/amp.cir"; then
    shot
    fail "Esc on the Protect dialog went on to write"
    return 1
  fi

  open_protect || return 1
  dialog=$window
  activate "$dialog"
  xdotool type --delay 40 "Tarn7"
  xdotool key Tab
  xdotool type --delay 40 "Tarn7"
  xdotool key Return
  answer_file_dialog "Save As" "$scratch/locked.cir" || return 1
  if ! wait_file "$scratch/locked.cir" 20; then
    shot
    fail "File > Protect wrote no locked.cir"
    return 1
  fi
  if [[ $(head -c 3 "$scratch/locked.cir") != CRP ]] || grep -qa 'Main' "$scratch/locked.cir"; then
    fail "locked.cir is not scrambled: $(head -c 40 "$scratch/locked.cir" | tr -c '[:print:]' '.')"
    return 1
  fi
  if ! cmp -s "$top/data/examples/amp.cir" "$scratch/amp.cir"; then
    fail "protecting a copy changed amp.cir"
    return 1
  fi

  open_protected "$scratch/locked.cir" wrong || return 1
  expect_window '^Tarnwick$' 20 "a wrong password showed no message" || return 1
  local box=$window
  geometry "$box"
  shot
  keep_shot refused
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *incorrectpassword* ]]; then
    fail "a wrong password did not read \"Incorrect password. Access denied.\" (read: ${read:0:200})"
    return 1
  fi
  key_to "$box" Return
  wait_for 10 window_gone "$box" || true
  if [[ -n $(find_window 'locked.cir') ]]; then
    fail "a wrong password opened locked.cir"
    return 1
  fi

  open_protected "$scratch/locked.cir" TARN7 || return 1
  circuit_shows_parts locked.cir opened || return 1
  # The question left the maximised windows maximised: amp.cir while it
  # showed, the new window after it.
  if [[ $title_while_asked != *"amp.cir]"* ]]; then
    fail "the password question took amp.cir out of its maximised state (the main window read \"$title_while_asked\")"
    return 1
  fi
  if [[ $(xdotool getwindowname "$main" 2>/dev/null) != *"locked.cir]"* ]]; then
    fail "locked.cir did not open maximised: the main window reads \"$(xdotool getwindowname "$main" 2>/dev/null)\""
    return 1
  fi
}

# The circuit window of `name` open with its parts and wires drawn, no error box.
circuit_shows_parts() {
  expect_window "$1" 30 "$1 did not open" || return 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  if [[ -n $(find_window "^TW8 Error") || -n $(find_window "^Tarnwick$") ]]; then
    shot
    fail "opening $1 showed a message box"
    return 1
  fi
  shows_parts_and_wires "$1" "$2"
}

# ---- A fourth-generation circuit --------------------------------------------------------
# A 4.00 file (written here, as no sample may be fetched): a resistor whose
# value is a define, four inductors and two coupling statements. File > Open
# warns about its node numbers, then shows it converted: the couplings as
# parts K0 and K1 along the top, the note that statements moved in the top
# left corner; Ctrl+G shows the moved statements, commented out, at the end
# of the text page.
old_four_file() {
  {
    printf '%s\r\n' 4.00 "Tarnwick IV" "Quennard Software" "" 5 \
      Resistor "20,30,0,0,0" "R1 RV" \
      Inductor "10,20,0,0,0" "L1 10u" Inductor "20,20,0,0,0" "L2 10u" \
      Inductor "30,20,0,0,0" "L3 10u" Inductor "40,20,0,0,0" "L4 10u" 0 \
      3 "30,40,0,0,,0" ".MUTUAL L1 L2 0.9" "30,44,0,0,,0" ".MUTUAL L3 L4 0.5" "30,48,0,0,,0" ".DEFINE RV 1K" \
      3 1m 1u 51 27 5 "1MEG,1" 50 27 5 "" "" 6 "" None "0,1,0.1" "" 51 27 5 DR2c1b X3b Z1c
    local kind
    for kind in 1 2 3; do
      printf '%s\r\n' 5 1 T "V(1)" "" "" 5.3 "1,1,0"
    done
    printf '%s\r\n' 5
    for kind in 1 2 3; do
      printf '%s\r\n' D 1 "" "" "" ""
    done
    printf '%s\r\n' 5 NONE 1K 3K 1K "" 0 ",,,0,0,0," ",,,0,0,0," ",,,0,0,0," "1,2,3,1b" "0,0,0,0"
    printf '%s\r\n' 0,0,0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0,0,0 \
      0,0,0,0,0,0,0,0,0,0 0 0 0 0 0 "2,1,48" "0,0,0,0,1,0,0,," "1,1,,,1,1,,,1,1,,,1,1,,,0,0" 4099 \
      0 0 0 0 0 0 0 0 1 0 0 0 0 ",,,,,,,,," 0 14 "* typed before"
  } >"$1"
}

case_old_four() {
  old_four_file "$scratch/data/four.cir"
  start_program "^Tarnwick" "the program did not start" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  release_modifiers
  xdotool key alt+f o
  answer_file_dialog "Open" "$scratch/data/four.cir" || return 1
  expect_window "^TW8 Warning" 30 "opening four.cir showed no node-number warning" || return 1
  local box=$window read
  sleep 0.5
  shot
  keep_shot warning
  geometry "$box"
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  if [[ $read != *fourcir* ]]; then
    fail "the warning does not name four.cir (read: \"$(cut -c1-200 <<<"$read")\")"
    return 1
  fi
  activate "$box"
  xdotool key Return
  expect_window "four.cir" 30 "four.cir did not open after the warning" || return 1
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  if [[ -n $(find_window "^TW8 (Error|Warning)") ]]; then
    shot
    fail "opening four.cir left a message box"
    return 1
  fi
  find_area || return 1
  area_shot drawing || return 1
  keep_shot drawing
  read=$(screen_text "$ax" "$ay" "$aw" "$ah" 11 | plain)
  local want
  # (The note's small print reads loosely; the coupling parts show as boxes.)
  for want in moved type; do
    if [[ $read != *$want* ]]; then
      fail "the converted drawing does not show $want (read: \"$(cut -c1-300 <<<"$read")\")"
      return 1
    fi
  done
  if [[ $read == *mutual* ]]; then
    fail "the coupling statements are still on the drawing (read: \"$(cut -c1-300 <<<"$read")\")"
    return 1
  fi
  activate "$main"
  release_modifiers
  xdotool key ctrl+g
  sleep 1
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot text
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
  for want in typedbefore mutuall1l2 mutuall3l4 definerv1k; do
    if [[ $read != *$want* ]]; then
      fail "the text page does not show $want after Ctrl+G (read: \"$(cut -c1-300 <<<"$read")\")"
      return 1
    fi
  done
  if [[ $read != *typedbefore*mutuall1l2*mutuall3l4*definerv1k* ]]; then
    fail "the moved statements are not at the end of the text page (read: \"$(cut -c1-300 <<<"$read")\")"
    return 1
  fi
}

# ---- Text mode on a plot ----------------------------------------------------------------
# Ctrl+T and a click on the plot open the Analysis Text sheet; its typed text
# then stands on the plot where the click was.
case_plot_text() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  # Above the square wave's top, which the text would otherwise stand on.
  local x=$((wx + ww / 2)) y=$((wy + wh / 4)) sheet read
  activate "$main"
  xdotool key ctrl+t
  sleep 0.5
  xdotool mousemove "$x" "$y" click 1
  expect_window "^Analysis Text\$" 30 "a click in Text mode opened no Analysis Text sheet" || return 1
  sheet=$window
  activate "$sheet"
  xdotool type --delay 60 "KNEE"
  if [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]]; then
    sleep 0.5
    shot
    mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-sheet.png"
  fi
  xdotool key Return
  sleep 1
  if xdotool search --name "^Analysis Text\$" >/dev/null 2>&1; then
    fail "Enter did not close the Analysis Text sheet"
    return 1
  fi
  activate "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name.png"
  read=$(screen_text $((x - 20)) $((y - 10)) 200 60 | plain)
  if [[ $read != *knee* ]]; then
    fail "the text does not stand on the plot at the click (read: \"$read\")"
    return 1
  fi
  # Select mode: a click on the text (it hangs one line below its point)
  # selects it, Delete takes it away and Undo brings it back.
  xdotool key ctrl+e
  sleep 0.5
  xdotool mousemove $((x + 8)) $((y + 20)) click 1
  sleep 0.5
  xdotool key Delete
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  read=$(screen_text $((x - 20)) $((y - 10)) 200 60 | plain)
  if [[ $read == *knee* ]]; then
    fail "Delete left the selected text on the plot (read: \"$read\")"
    return 1
  fi
  xdotool key ctrl+z
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]] && mkdir -p "$shots" && convert "xwd:$last_shot" "$shots/$case_name-undo.png"
  read=$(screen_text $((x - 20)) $((y - 10)) 200 60 | plain)
  if [[ $read != *knee* ]]; then
    fail "Undo did not bring the deleted text back (read: \"$read\")"
    return 1
  fi
}

# ---- a picture drawn on a schematic ------------------------------------------------------------
# Options > Mode > Picture, a rectangle dragged out on a new circuit's page:
# the Picture dialog asks for the file, Browse... opens the file dialog, and
# after OK the image (a teal square) fills the rectangle on the page.
case_schematic_picture() {
  python3 - "$scratch/data/teal.png" <<'PNG'
import struct, sys, zlib
w = h = 16
row = b"\x00" + b"\x00\x80\x80" * w
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(row * h)) + chunk(b"IEND", b""))
PNG
  start_drawing || return 1
  activate "$main"
  xdotool key alt+o m
  sleep 0.3
  xdotool key u
  sleep 0.3
  xdotool mousemove $(grid_xy 10 10) mousedown 1
  sleep 0.2
  xdotool mousemove $(grid_xy 20 18)
  sleep 0.2
  xdotool mousemove $(grid_xy 30 24)
  sleep 0.2
  xdotool mouseup 1
  expect_window '^Picture$' 20 "a rectangle drawn in Picture mode opened no Picture dialog" || return 1
  local picture=$window
  activate "$picture"
  shot
  keep_shot picture_dialog
  # The file edit has the focus; Browse... is the next control.
  xdotool key Tab space
  answer_file_dialog "Open Picture" "$scratch/data/teal.png" || return 1
  sleep 0.5
  activate "$picture"
  sleep 0.3
  # Back in the file edit, Return is the dialog's OK.
  xdotool key shift+Tab
  sleep 0.2
  xdotool key Return
  if ! wait_for 10 window_gone "$picture"; then
    activate "$picture"
    xdotool key Return
    wait_for 10 window_gone "$picture"
  fi
  if ! window_gone "$picture"; then
    shot
    fail "OK did not close the Picture dialog"
    return 1
  fi
  area_shot picture || return 1
  keep_shot picture
  local box l t r b
  box=$("$pixels" colourbox "$last_shot" "$ax" "$ay" "$aw" "$ah" 008080 40)
  read -r l t r b <<<"$box"
  local want_l want_t want_r want_b
  read -r want_l want_t <<<"$(grid_xy 10 10)"
  read -r want_r want_b <<<"$(grid_xy 30 24)"
  if [[ -z $box ]] || ((l > want_l + 4 || t > want_t + 4 || r < want_r - 4 || b < want_b - 4 ||
    l < want_l - 4 || t < want_t - 4 || r > want_r + 4 || b > want_b + 4)); then
    fail "the picture's image does not fill the drawn rectangle $want_l $want_t $want_r $want_b (teal at: \"$box\")"
    return 1
  fi
}

# ---- Info on a part --------------------------------------------------------------------------
# Ctrl+I chooses Info mode; a click on the transistor of the amplifier shows
# the statement of its model on the circuit's text page.
case_schematic_info() {
  xdotool mousemove 1279 1023
  open_circuit transistor-amp.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the window did not settle"; return 1; }
  find_area || return 1
  activate "$main"
  xdotool key ctrl+i
  sleep 0.3
  # The transistor is placed at grid 57,27.
  xdotool mousemove $(grid_xy 57 27) click 1
  sleep 1
  area_shot info || return 1
  keep_shot info
  # The text page shows, its first line (the model) chosen: white on black.
  local parts chosen
  parts=$("$pixels" count "$last_shot" "$ax" "$ay" "$aw" "$ah" 0000FF 40)
  chosen=$("$pixels" count "$last_shot" "$ax" "$ay" 320 20 000000 40)
  if ((parts > 20 || chosen < 1500)); then
    fail "Info on the transistor did not show its model's statement chosen ($parts pixels of parts still shown, $chosen black pixels on the first line)"
    return 1
  fi
}

# ---- figures drawn on a plot --------------------------------------------------------------------
# Scope > Graphics > Rectangle, a rectangle dragged out on the plot
# (outlined in the default object colour, navy), then in Select mode a box
# dragged round it selects it (it turns to the selection colour), a drag from
# its middle moves it, and Undo puts it back.
figure_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 i
  xdotool mousemove "$x1" "$y1"
  sleep 0.2
  xdotool mousedown 1
  for i in 1 2 3 4; do
    sleep 0.1
    xdotool mousemove $((x1 + (x2 - x1) * i / 4)) $((y1 + (y2 - y1) * i / 4))
  done
  sleep 0.2
  xdotool mouseup 1
  sleep 0.5
}

# Sets box to the navy box in the plot (the figure's outline) of a settled
# shot, which stays in last_shot.
figure_box() {
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" >/dev/null
  box=$("$pixels" colourbox "$last_shot" "$wx" "$wy" "$ww" "$wh" 000080 40)
}

# Whether the box "l t r b" lies within 3 pixels of the rectangle l t r b.
figure_at() {
  local box=$1 l t r b
  read -r l t r b <<<"$box"
  ((${l:-0} >= $2 - 3 && l <= $2 + 3 && t >= $3 - 3 && t <= $3 + 3 && r >= $4 - 3 && r <= $4 + 3 && b >= $5 - 3 && b <= $5 + 3))
}

case_plot_figures() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  local x1=$((wx + ww * 3 / 10)) y1=$((wy + wh * 4 / 10)) box
  local x2=$((x1 + 120)) y2=$((y1 + 80))
  activate "$main"
  xdotool key alt+s
  sleep 0.4
  xdotool key g
  sleep 0.3
  shot
  keep_shot menu
  xdotool key r
  sleep 0.5
  figure_drag "$x1" "$y1" "$x2" "$y2"
  figure_box
  keep_shot drawn
  if ! figure_at "$box" "$x1" "$y1" "$x2" "$y2"; then
    fail "the rectangle dragged from $x1,$y1 to $x2,$y2 is not on the plot (navy box: '$box'): $(alive && echo "alive" || death_note)"
    return 1
  fi
  # Select mode: a box round the rectangle selects it.
  xdotool key ctrl+e
  sleep 0.4
  figure_drag $((x1 - 20)) $((y1 - 20)) $((x2 + 20)) $((y2 + 20))
  figure_box
  keep_shot selected
  if [[ -n $box ]] && figure_at "$box" "$x1" "$y1" "$x2" "$y2"; then
    fail "the box dragged round the rectangle did not select it (still navy: '$box')"
    return 1
  fi
  # A drag from its middle moves it; a click on empty plot deselects it.
  figure_drag $(((x1 + x2) / 2)) $(((y1 + y2) / 2)) $(((x1 + x2) / 2 + 100)) $(((y1 + y2) / 2 + 60))
  xdotool mousemove $((wx + 30)) $((wy + wh - 60)) click 1
  sleep 0.5
  figure_box
  keep_shot moved
  if ! figure_at "$box" $((x1 + 100)) $((y1 + 60)) $((x2 + 100)) $((y2 + 60)); then
    fail "the dragged rectangle did not move by 100,60 (navy box: '$box')"
    return 1
  fi
  xdotool key ctrl+z
  sleep 0.5
  figure_box
  keep_shot undone
  if ! figure_at "$box" "$x1" "$y1" "$x2" "$y2"; then
    fail "Undo did not put the moved rectangle back (navy box: '$box')"
    return 1
  fi
  # A polygon of three clicks, closed by Esc; a double-click inside opens its
  # dialog with the point rows and the Background box.
  local px=$((x1 + 20)) py=$((y2 + 60)) polygon
  xdotool key alt+s
  sleep 0.4
  xdotool key g
  sleep 0.3
  xdotool key g
  sleep 0.4
  xdotool mousemove "$px" "$py" click 1
  sleep 0.3
  xdotool mousemove $((px + 120)) "$py" click 1
  sleep 0.3
  xdotool mousemove $((px + 60)) $((py + 70)) click 1
  sleep 0.3
  xdotool key Escape
  sleep 0.4
  xdotool key ctrl+e
  sleep 0.4
  xdotool mousemove $((px + 60)) $((py + 25)) click --repeat 2 --delay 80 1
  local i
  for ((i = 0; i < 25; i++)); do
    polygon=$(find_window '^Polygon$')
    [[ -n $polygon ]] && break
    sleep 0.2
  done
  shot
  keep_shot polygon_dialog
  if [[ -z $polygon ]]; then
    fail "a double-click inside the polygon opened no Polygon dialog: $(alive && echo "alive" || death_note)"
    return 1
  fi
  activate "$polygon"
  xdotool key Escape
  sleep 0.5
}

# Edit > Change > Color in a SPICE text window: the chooser opens, and the
# text takes the swatch clicked there (red).
case_text_colour() {
  open_text spice/rc-filter.ckt || return 1
  local before after box l t r b text_x=$tx text_y=$ty text_w=$tw text_h=$th
  before=$("$pixels" count "$last_shot" "$text_x" "$text_y" "$text_w" "$text_h" FF0000 40)
  activate "$main"
  xdotool key alt+e
  sleep 0.5
  xdotool key h
  sleep 0.4
  dialog_by_key "^Color\$" 30 "Edit > Change > Color opened no Color dialog in the text window" 30 xdotool key c || return 1
  local dialog=$window
  keep_shot chooser
  box=$("$pixels" colourbox "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 10)
  if [[ -z $box ]]; then
    fail "the Color dialog shows no red swatch"
    return 1
  fi
  read -r l t r b <<<"$box"
  xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
  sleep 0.5
  shot
  local wordx="" wordy=""
  if ! control_word ok "" "$wx" "$wy" "$ww" "$wh"; then
    fail "the Color dialog has no OK button: $(controls_in "$wx" "$wy" "$ww" "$wh" | tr '\n' '|')"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 1
  if [[ -n $(find_window "^Color\$") ]]; then
    fail "OK did not close the Color dialog"
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot coloured
  after=$("$pixels" count "$last_shot" "$text_x" "$text_y" "$text_w" "$text_h" FF0000 40)
  if ((after < before + 200)); then
    fail "the text did not turn red after choosing the red swatch ($before red pixels before, $after after)"
    return 1
  fi
}

# Stepping... (F11) in Dynamic DC: RC of the common-emitter stage on the List
# method (the dialog suggests half, once and twice its value), switched on and
# started; Start and each Next show the next case's node voltages.
case_dynamic_stepping() {
  amp_in_dynamic_dc || return 1
  local mx=$wx my=$wy mw=$ww mh=$wh
  xdotool key F11
  expect_window "^Stepping\$" 30 "F11 opened no Stepping dialog in Dynamic DC" || return 1
  local dialog=$window
  xdotool windowmove --sync "$dialog" $((mx + 720)) $((my + 80)) >/dev/null 2>&1
  sleep 0.5
  geometry "$dialog"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot dialog
  shot_controls
  local label lx ly lw
  label=$(awk -F'\t' '$5 == "label" && $6 == "Step What" { print $1, $2, $3, $4; exit }' "$last_shot.tsv")
  if [[ -z $label ]]; then
    fail "the Stepping dialog shows no Step What: $(controls_in "$wx" "$wy" "$ww" "$wh" | tr '\n' '|')"
    return 1
  fi
  read -r lx ly lw _ <<<"$label"
  # The name box stands right of its label (14 and 70 dialog units from the edge).
  xdotool mousemove $((lx + lw * 111 / 50)) $((ly + 4)) click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 60 "RC"
  xdotool key Tab
  sleep 0.5
  local wordx wordy button
  for button in list yes; do
    shot
    if ! control_word "$button" "" "$wx" "$wy" "$ww" "$wh"; then
      fail "the Stepping dialog has no $button button"
      return 1
    fi
    xdotool mousemove "$wordx" "$wordy" click 1
    sleep 0.4
  done
  local reads=() step
  for step in start next next; do
    shot
    if ! control_word "$step" "" "$wx" "$wy" "$ww" "$wh"; then
      fail "no ${step^} button in the Stepping dialog (read: $(controls_in "$wx" "$wy" "$ww" "$wh" | tr '\n' '|'))"
      return 1
    fi
    xdotool mousemove "$wordx" "$wordy" click 1
    sleep 1.5
    local sx=$wx sy=$wy sw=$ww sh=$wh
    wx=$mx wy=$my ww=$mw wh=$mh
    wait_settled 60 "$wx" "$wy" 700 500
    keep_shot "$step${#reads[@]}"
    reads+=("$(dyn_read | grep -o -E '[0-9]+\.[0-9]{3}' | sort -u | tr '\n' ' ')")
    wx=$sx wy=$sy ww=$sw wh=$sh
  done
  if [[ -z ${reads[0]} || ${reads[0]} == "${reads[1]}" || ${reads[1]} == "${reads[2]}" || ${reads[0]} == "${reads[2]}" ]]; then
    fail "the three stepped cases did not show three sets of node voltages (read: '${reads[0]}' / '${reads[1]}' / '${reads[2]}')"
    return 1
  fi
}

# A point tag double-clicked in Select mode opens the Tag dialog; choosing the
# other curve as its Alias puts the tag on that curve, and its text shows that
# curve's values.
case_tag_dialog() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  local px=$((wx + ww * 35 / 100)) py=$((wy + wh / 2)) untagged tagged box gw gh gx gy before after
  activate "$main"
  xdotool mousemove "$px" "$py" click 1
  xdotool key F8
  sleep 0.5
  # The left cursor to the pulse's top, where the two curves part.
  xdotool mousemove "$px" "$py" click 1
  sleep 0.5
  xdotool key ctrl+l
  sleep 0.5
  # Select mode (the cursors' read-out rows go, so the plot grows): the tag
  # is what Undo takes away and Redo brings back.
  xdotool key ctrl+e
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  tagged=$last_shot
  keep_shot tagged
  xdotool key ctrl+z
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  untagged=$last_shot
  keep_shot untagged
  xdotool key ctrl+y
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  box=$(convert "xwd:$untagged" "xwd:$tagged" -compose difference -composite \
    -crop "${ww}x$((wh * 92 / 100))+${wx}+${wy}" +repage -separate -evaluate-sequence max -threshold 10% \
    -format '%@' info: 2>/dev/null)
  if [[ ! $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || ((BASH_REMATCH[1] < 10)); then
    fail "Ctrl+L drew no tag on the plot, or Undo did not take it away (changed box: '$box')"
    return 1
  fi
  gw=${BASH_REMATCH[1]} gh=${BASH_REMATCH[2]} gx=$((wx + BASH_REMATCH[3])) gy=$((wy + BASH_REMATCH[4]))
  # The value text stands above and right of the tagged point: the box's top.
  before=$(ocr "$((gx - 4))" "$((gy - 4))" "$((gw + 8))" 28 7 | plain)
  if [[ -z $before ]]; then
    fail "the tag's text is not read (box $gw x $gh at $gx,$gy)"
    return 1
  fi
  local tx=$((gx + gw - 14)) ty=$((gy + 6))
  xdotool mousemove "$tx" "$ty" click 1
  sleep 0.4
  xdotool click --repeat 2 --delay 80 1
  expect_window "^Tag\$" 30 "a double click on the tag's text opened no Tag dialog" || return 1
  local dialog=$window alias
  geometry "$dialog"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot dialog
  shot_controls
  # The Alias list: the combo box that names a curve.
  alias=$(awk -F'\t' '$5 == "combo" && $6 ~ /\(/ { print int($1 + $3 / 2), int($2 + $4 / 2); exit }' "$last_shot.tsv")
  if [[ -z $alias ]]; then
    fail "the Tag dialog shows no Alias list of curves: $(controls_in "$wx" "$wy" "$ww" "$wh" | tr '\n' '|')"
    return 1
  fi
  read -r ax ay <<<"$alias"
  xdotool mousemove "$ax" "$ay" click 1
  sleep 0.5
  xdotool key Down Return
  sleep 0.5
  xdotool key Return
  sleep 1
  if [[ -n $(find_window "^Tag\$") ]]; then
    fail "Enter did not close the Tag dialog"
    return 1
  fi
  geometry "$main"
  xdotool mousemove $((wx + 30)) $((wy + wh - 60))
  wait_settled 30 "$wx" "$wy" "$ww" "$wh"
  keep_shot changed
  after=$(ocr "$((gx - 4))" "$((gy - 4))" "$((gw + 8))" 28 7 | plain)
  if [[ -z $after || $after == "$before" ]]; then
    fail "the tag's text did not change with its curve (read \"$before\" before, \"$after\" after)"
    return 1
  fi
}

# ---- Go to X: a cursor moved to a typed time ----------------------------------------------------
# The RC filter's transient plot in cursor mode (F8 after a click in its
# middle), settled: the plot window's client area in mx my mw mh, its look
# kept in the file $before. Fails the case (1) otherwise.
rc_plot_in_cursor_mode() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  mx=$wx my=$wy mw=$ww mh=$wh
  activate "$main"
  xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
  xdotool key F8
  sleep 0.5
  expect_settled 30 "$mx" "$my" "$mw" "$mh" "the plot did not settle in cursor mode" || return 1
  before="$scratch/before.xwd"
  cp "$last_shot" "$before"
}

# In Cursor mode Shift+Ctrl+X opens the "Go To X" sheet on top of the plot,
# at the main window's right edge; 50n typed and Left moves the left cursor
# there, and the readout under the plot changes with it.
case_go_to_x() {
  local mx my mw mh sheet sx sy sw sh before changed
  rc_plot_in_cursor_mode || return 1
  release_modifiers
  xdotool key shift+ctrl+x
  expect_window "^Go To X\$" 30 "Shift+Ctrl+X opened no Go To X sheet" || return 1
  sheet=$window
  # The sheet places itself once shown: its geometry after that.
  sleep 1
  geometry "$sheet"
  sx=$wx sy=$wy sw=$ww sh=$wh
  wait_settled 20 "$sx" "$sy" "$sw" "$sh" || true
  geometry "$sheet"
  sx=$wx sy=$wy sw=$ww sh=$wh
  # On top of its window: over the plot window's area and the active window.
  if ((sx + sw < mx || sx > mx + mw || sy > my + mh)); then
    fail "the Go To X sheet stands outside its window ($sx,$sy ${sw}x$sh; window $mx,$my ${mw}x$mh)"
    return 1
  fi
  if [[ $(xdotool getactivewindow 2>/dev/null) != "$sheet" ]]; then
    fail "the Go To X sheet is not the active window"
    return 1
  fi
  activate "$sheet"
  # The value field has the focus.
  xdotool key ctrl+a
  xdotool type --delay 60 "50n"
  shot
  # Left stands third from the right in the sheet's row of buttons.
  local lx=$((sx + sw - 247)) ly=$((sy + sh - 25))
  ocr_word left $((sx + sw / 2)) $((sy + sh * 2 / 3)) $((sw / 2)) $((sh / 3)) && lx=$wordx ly=$wordy
  xdotool mousemove "$lx" "$ly" click 1
  sleep 1
  wait_settled 20 "$mx" "$my" "$mw" "$mh" || true
  keep_shot moved
  # Below the sheet the left cursor's line and the readout show where it went.
  local below=$((sy + sh + 30))
  ((below < my)) && below=$my
  changed=$("$pixels" diff "$before" "$last_shot" "$mx" "$below" "$mw" $((my + mh - below)) 40)
  if ((changed < 20)); then
    fail "Left left the plot's cursors where they were ($changed pixels changed below the sheet; clicked $lx,$ly on the sheet at $sx,$sy ${sw}x$sh)"
    return 1
  fi
  local read
  read=$(screen_text "$mx" $((my + mh * 88 / 100)) "$mw" $((mh * 12 / 100)) | plain)
  if [[ $read != *50* ]]; then
    fail "the readout under the plot does not show the left cursor at 50 ns (read: \"$read\")"
    return 1
  fi
}

# ---- Go To Performance moves a cursor to what the function finds ----------------------------
# In cursor mode, Scope > Go to Performance... opens the sheet over the plot;
# X_Level at 5 mV with Right measures V(OUT) on the right cursor's branch,
# moves that cursor (at the end of the run) back to where the curve crosses
# the level and shows the crossing's time on the sheet.
case_go_to_performance() {
  local mx my mw mh sheet sx sy sw sh before read
  rc_plot_in_cursor_mode || return 1
  release_modifiers
  xdotool key --delay 300 alt+s p
  expect_window "^Go To Performance\$" 30 "Go to Performance... opened no sheet" || return 1
  sheet=$window
  activate "$sheet"
  geometry "$sheet"
  sx=$wx sy=$wy sw=$ww sh=$wh
  wait_settled 20 "$sx" "$sy" "$sw" "$sh" || true
  # X_Level is the function list's fifteenth row; its level goes in the
  # second parameter edit.
  xdotool mousemove $((sx + sw * 30 / 392)) $((sy + sh * 39 / 205)) click 1
  xdotool key Home
  xdotool key --delay 100 Down Down Down Down Down Down Down Down Down Down Down Down Down Down
  sleep 0.5
  # The level edit is on the line of its "Y Level" label, read left of the
  # picture (which names a Y Level of its own).
  shot
  local ly=$((sy + sh * 89 / 205))
  ocr_word_before y level "$sx" "$sy" $((sw * 55 / 100)) "$sh" && ly=$wordy
  xdotool mousemove $((sx + sw * 185 / 392)) "$ly" click 1
  xdotool key ctrl+a
  xdotool type --delay 60 "0.005"
  shot
  local rx=$((sx + sw * 305 / 392)) ry=$((sy + sh * 192 / 205))
  ocr_word right "$sx" $((sy + sh * 3 / 4)) "$sw" $((sh / 4)) && rx=$wordx ry=$wordy
  xdotool mousemove "$rx" "$ry" click 1
  sleep 1
  wait_settled 20 "$sx" "$sy" "$sw" "$sh" || true
  keep_shot sheet
  # The result line stands at the page's foot, above the sheet's buttons.
  read=$(screen_text "$sx" $((sy + sh * 2 / 3)) "$sw" $((sh / 3)) 6 | plain)
  if [[ $read != *xlevel* || $read != *[0-9]e08* ]]; then
    fail "Right shows no X_Level time on the sheet (read: \"$read\")"
    return 1
  fi
  # Below the sheet the right cursor's line and the readout under the plot
  # show where it went.
  local below=$((sy + sh + 30))
  local changed
  changed=$("$pixels" diff "$before" "$last_shot" "$mx" "$below" "$mw" $((my + mh - below)) 40)
  keep_shot moved
  if ((changed < 20)); then
    fail "Right left the plot's cursors where they were ($changed pixels changed below the sheet)"
    return 1
  fi
  # V(OUT) crosses 5 mV at 56.9 ns: the readout's Right column says so.
  read=$(screen_text "$mx" $((my + mh * 88 / 100)) "$mw" $((mh * 12 / 100)) | plain)
  if [[ $read != *569* ]]; then
    fail "the readout under the plot does not show the right cursor at 56.9 ns (read: \"$read\")"
    return 1
  fi
  # The Cases page: the temperature list, on the left cursor's branch (27
  # degrees), which Left and Right both measured; the function's controls
  # are gone from it.
  activate "$sheet"
  local cx=$((sx + sw * 75 / 392)) cy=$((sy + sh * 10 / 205))
  ocr_word cases "$sx" "$sy" "$sw" $((sh / 4)) && cx=$wordx cy=$wordy
  xdotool mousemove "$cx" "$cy" click 1
  sleep 0.5
  wait_settled 20 "$sx" "$sy" "$sw" "$sh" || true
  keep_shot cases
  read=$(screen_text "$sx" "$sy" "$sw" $((sh * 3 / 4)) | plain)
  if [[ $read != *temperature* || $read == *defaultparameters* ]]; then
    fail "the Cases tab shows no cases page (read: \"$read\")"
    return 1
  fi
  # The temperature's list, read along its own line.
  local ty=$((sy + sh * 18 / 100))
  ocr_word temperature "$sx" "$sy" "$sw" $((sh / 3)) && ty=$wordy
  read=$(screen_text "$sx" $((ty - 14)) "$sw" 28 7 | plain)
  if [[ $read != *temperature27* ]]; then
    fail "the Cases page is not on the left cursor's branch, 27 degrees (read: \"$read\")"
    return 1
  fi
  activate "$sheet"
  xdotool key Escape
  sleep 1
  if [[ -n $(find_window "^Go To Performance\$") ]]; then
    fail "Escape did not close the Go To Performance sheet"
    return 1
  fi
  alive || { fail "the program died: $(death_note)"; return 1; }
}

# ---- animated parts move during a run ---------------------------------------------------------
# The shipped LED-and-meter circuit waits 25 ms after each transient step, so
# its run lasts seconds: the schematic is brought forward while it runs and
# shot again and again. The LED (red while the pulse is high, for the first
# half of the run) must show lit in one shot and dark in a later one, and the
# meter's box (drawn in blue) must differ between those two shots: its needle
# fell with the capacitor.
case_animated_parts() {
  launch led-meter.cir /T
  press_run || return 1
  main=$(find_window "^Tarnwick")
  if [[ -z $main ]] || ! geometry "$main"; then
    shot
    fail "the main window is gone after Run: $(alive && echo "no window" || death_note)"
    return 1
  fi
  # The limits dialog would cover the schematic: off the screen with it.
  xdotool windowmove --sync "$dialog" 3000 3000 >/dev/null 2>&1
  activate "$main"
  # The schematic's window is the second of the Windows menu's list. On a busy
  # machine the menu may open after the key meant for it: the title says when
  # the schematic is in front, else the menu is closed and asked again.
  local try
  for try in 1 2 3; do
    xdotool key alt+w
    sleep 0.4
    xdotool key 2
    sleep 0.6
    [[ $(xdotool getwindowname "$main" 2>/dev/null) == *led-meter* ]] && break
    xdotool key Escape
    sleep 0.3
  done
  # The LED is lit for the run's first second of 2 and dark for the next: about
  # 2.5 s each at the run's 25 ms wait per point, longer on a busy machine.
  local red most=0 lit="" dark="" led meter end=$((SECONDS + 90))
  while ((SECONDS < end)); do
    sleep 0.2
    alive || { fail "the program died during the animated run: $(death_note)"; return 1; }
    shot
    red=$("$pixels" count "$last_shot" "$wx" "$wy" "$ww" "$wh" FF0000 40)
    if ((red > most)); then
      most=$red
      lit="$scratch/lit.xwd"
      cp "$last_shot" "$lit"
      dark=""
    elif ((most > 200 && red * 3 < most)) && [[ -z $dark ]]; then
      dark="$scratch/dark.xwd"
      cp "$last_shot" "$dark"
      break
    fi
  done
  keep_shot run-end
  if [[ -z $lit || -z $dark ]]; then
    fail "the LED was not seen lit and then dark during the run (most red pixels in a shot: $most)"
    return 1
  fi
  if [[ -n ${TW_DESKTOP_KEEP_SHOTS:-} ]]; then
    mkdir -p "$shots"
    convert "xwd:$lit" "$shots/$case_name-lit.png"
    convert "xwd:$dark" "$shots/$case_name-dark.png"
  fi
  led=$("$pixels" colourbox "$lit" "$wx" "$wy" "$ww" "$wh" FF0000 40)
  # The meter stands right of the LED, above the title block (whose frame is blue too).
  local l t r b
  read -r l t r b <<<"$led"
  meter=$("$pixels" colourbox "$lit" "$r" $((t - 150)) 400 300 0000FF 40)
  if [[ -z $led || -z $meter ]]; then
    last_shot=$lit
    fail "the LED (red) or the meter (blue) is not on the schematic: LED box '$led', meter box '$meter'"
    return 1
  fi
  local changed
  for box in "$led" "$meter"; do
    read -r l t r b <<<"$box"
    changed=$("$pixels" diff "$lit" "$dark" "$l" "$t" $((r - l + 1)) $((b - t + 1)) 40)
    if ((changed < 30)); then
      last_shot=$dark
      fail "the box $box did not change between the lit and the dark shot ($changed pixels)"
      return 1
    fi
  done
  # The run's waits come from Animate Options in the analysis menu.
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  activate "$main"
  xdotool key alt+t
  sleep 0.5
  xdotool key a
  if ! wait_window "Animate Options" 20; then
    shot
    fail "Transient > Animate Options did not open its dialog"
    return 1
  fi
  shot
  keep_shot animate-options
  xdotool key Escape
}

# ---- a plot window's own tool bar ---------------------------------------------------------------
# The plot window carries its local tool bar along its top, between a border
# above and below; the Cursor mode button shows pressed once clicked (Select
# no longer), and a double-click on the bar's free space moves it to the left.
case_local_toolbar() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  sleep 0.5
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot top
  local edges top bottom before
  edges=($("$pixels" rows "$last_shot" "$wx" "$wy" "$ww" 300 808080 8))
  if [[ ${#edges[@]} -lt 2 ]]; then
    fail "the plot window shows no tool bar along its top (border rows: ${edges[*]:-none})"
    return 1
  fi
  top=${edges[0]}
  bottom=${edges[-1]}
  for row in "${edges[@]}"; do ((row > top + 20)) && { bottom=$row; break; }; done
  # Select, Graphics (a drop-down), Scale, Cursor: Cursor's middle.
  local cx=$((wx + 3 + 23 + 31 + 23 + 11)) cy=$((top + 14)) sx=$((wx + 3 + 11))
  before=$last_shot
  xdotool mousemove "$cx" "$cy" click 1
  sleep 0.3
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2))
  sleep 1
  shot
  keep_shot cursor
  local changed
  changed=$("$pixels" diff "$before" "$last_shot" $((cx - 10)) $((cy - 10)) 20 20 6)
  if ((changed < 20)); then
    fail "clicking the Cursor mode button did not show it pressed ($changed pixels changed)"
    return 1
  fi
  changed=$("$pixels" diff "$before" "$last_shot" $((sx - 10)) $((cy - 10)) 20 20 6)
  if ((changed < 20)); then
    fail "the Select button still shows pressed in Cursor mode ($changed pixels changed)"
    return 1
  fi
  # The bottom border is free space of the bar.
  before=$last_shot
  xdotool mousemove $((wx + ww - 12)) $((bottom - 1)) click --repeat 2 --delay 80 1
  sleep 0.5
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2))
  sleep 1
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot left
  edges=($("$pixels" rows "$last_shot" "$wx" $((top - 2)) "$ww" 5 808080 8))
  if [[ ${#edges[@]} -gt 0 ]]; then
    fail "a double-click on the bar's free space left it along the top"
    return 1
  fi
  # Along the left now: the plot's left edge gave way to the bar's buttons.
  changed=$("$pixels" diff "$before" "$last_shot" "$wx" $((bottom + 30)) 20 200 30)
  if ((changed < 400)); then
    fail "the bar did not move to the window's left side ($changed pixels changed there)"
    return 1
  fi
  local_toolbar_schematic
}

# A circuit window's bar: the Wire mode button stays pressed after a click
# (and Component, the mode the circuit opened in, comes up); the Grid
# button's arrow opens the grid types under it.
local_toolbar_schematic() {
  stop_program
  open_circuit amp.cir || return 1
  geometry "$main"
  xdotool mousemove $((wx + ww / 2)) $((wy + wh - 60))
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the schematic did not settle"; return 1; }
  keep_shot schematic
  local edges top
  edges=($("$pixels" rows "$last_shot" "$wx" "$wy" "$ww" 200 808080 8))
  if [[ ${#edges[@]} -lt 2 ]]; then
    fail "the circuit window shows no tool bar along its top (border rows: ${edges[*]:-none})"
    return 1
  fi
  top=${edges[0]}
  # Select, Component, Text, Wire: Wire's middle; Component's.
  local cy=$((top + 14)) wire_x=$((wx + 3 + 3 * 23 + 11)) comp_x=$((wx + 3 + 23 + 11)) before changed
  before=$last_shot
  xdotool mousemove "$wire_x" "$cy" click 1
  sleep 0.3
  xdotool mousemove $((wx + ww / 2)) $((wy + wh - 60))
  sleep 1
  shot
  keep_shot wire
  changed=$("$pixels" diff "$before" "$last_shot" $((wire_x - 10)) $((cy - 10)) 20 20 6)
  if ((changed < 20)); then
    fail "clicking the Wire mode button did not show it pressed ($changed pixels changed)"
    return 1
  fi
  changed=$("$pixels" diff "$before" "$last_shot" $((comp_x - 10)) $((cy - 10)) 20 20 6)
  if ((changed < 20)); then
    fail "the Component button still shows pressed in Wire mode ($changed pixels changed)"
    return 1
  fi
  # Wire, Wire D, Graphics (a drop-down), Flag, Info, Help, a gap, then the
  # nine display buttons up to the cross-hair: Grid's arrow part.
  local grid_x=$((wx + 3 + 5 * 23 + 31 + 3 * 23 + 5 + 9 * 23)) read
  xdotool mousemove $((grid_x + 23 + 4)) "$cy" click 1
  sleep 1.5
  shot
  keep_shot grid-menu
  read=$(screen_text "$grid_x" $((top + 22)) 220 140 6 | plain)
  if [[ $read != *nogrids*boldgrids5* ]]; then
    fail "the Grid button's arrow did not open the grid types under it (read: \"$read\")"
    return 1
  fi
  xdotool key Escape
  sleep 0.5
  alive || { fail "the program died closing the grid menu: $(death_note)"; return 1; }
}

# ---- Exit Analysis leaves the analysed circuit active ----------------------------------------
# Two circuits open, the second active: its transient runs and F3 closes the
# analysis. The same circuit stays the active one, so Alt+2 runs its AC, as
# the main window's title and the plot's title show.
case_exit_keeps_circuit() {
  local title read
  start_program "rc-filter.cir" "the two circuits did not open" amp.cir rc-filter.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  key_to "$main" alt+1
  press_run && wait_plot || return 1
  key_to "$main" F3
  if ! wait_for 20 eval '[[ $(xdotool getwindowname "$main" 2>/dev/null) == *"rc-filter.cir]" ]]'; then
    shot
    fail "after Exit Analysis the active window is \"$(xdotool getwindowname "$main" 2>/dev/null)\", not rc-filter.cir"
    return 1
  fi
  key_to "$main" alt+2
  press_run && wait_plot || return 1
  # The plot's title names the circuit it ran: "rc-filter.cir Temperature=27".
  read=$(screen_text "$wx" $((wy + 60)) "$ww" 60 6 | plain)
  if [[ $read != *filtercir* || $read == *ampcir* ]]; then
    fail "Alt+2 after Exit Analysis ran another circuit: the plot title reads \"$read\""
    return 1
  fi
}

# ---- the analysis set-up of a new circuit is saved with it -------------------------------------
# In the empty circuit the program starts with, Alt+1 opens the transient's
# limits; a time range (25u) and time step (30n) typed there are written by Save As, and
# the circuit closed and opened again shows them in its limits dialog.
case_new_circuit_setup() {
  local file="$scratch/data/setup.cir" read
  start_program "circuit1.cir" "the empty circuit window did not open" || return 1
  key_to "$main" alt+1
  expect_window "Transient Analysis Limits" 60 "Alt+1 opened no limits dialog" || return 1
  key_to "$window" ctrl+a
  xdotool type --delay 20 "25u"
  xdotool key Tab ctrl+a
  xdotool type --delay 20 "30n"
  xdotool key Tab
  sleep 0.5
  key_to "$main" F3
  wait_for 20 eval '[[ -z $(find_window "Analysis Limits") ]]'
  key_to "$main" alt+f s
  answer_file_dialog "Save As" setup.cir || return 1
  if ! wait_file "$file" 20; then
    fail "Save As wrote no setup.cir: $(alive && echo "nothing written" || death_note)"
    return 1
  fi
  sleep 1
  if ! grep -q '^TRange=25u' "$file" || ! grep -q '^TStep=30n' "$file"; then
    fail "setup.cir holds no transient limits: $(grep -A3 -a '^\[Limits\]' "$file" | tr -d '\r' | tr '\n' ' ')"
    return 1
  fi
  key_to "$main" alt+f c
  sleep 1
  key_to "$main" alt+f o
  answer_file_dialog "Open" "$file" || return 1
  expect_window "setup.cir" 30 "setup.cir did not open again" || return 1
  main=$window
  dialog_by_key "Transient Analysis Limits" 60 "Alt+1 on the reopened circuit opened no limits dialog" 20 key_to "$main" alt+1 || return 1
  # The first two fields, Time Range and Maximum Time Step, right of their
  # labels, each read as one line.
  read="$(screen_text $((wx + 176)) $((wy + 12)) 100 22 7 400 | plain) $(screen_text $((wx + 176)) $((wy + 36)) 100 22 7 400 | plain)"
  # (The reading takes a u or an n for other letters now and then; the digits it reads.)
  if [[ $read != 25* || $read != *" 30"* ]]; then
    fail "the reopened circuit's limits do not show 25u and 30n (read: \"$read\")"
    return 1
  fi
}

# ---- Exit Analysis from the Monte Carlo window -----------------------------------------------
# With the histogram window of ten Monte Carlo runs active, F3 ends the
# analysis as it does from the plot: its circuit is the active window, the
# Windows menu lists no histogram, and Ctrl+O opens the Open dialog.
case_mc_histogram_exit() {
  local read
  open_mc_histogram || return 1
  activate "$window"
  xdotool key Return
  if ! wait_for 30 eval '[[ $(xdotool getwindowname "$main" 2>/dev/null) == *"[Monte Carlo:"* ]]'; then
    shot
    fail "the histogram window is not the active one: \"$(xdotool getwindowname "$main" 2>/dev/null)\""
    return 1
  fi
  key_to "$main" F3
  if ! wait_for 20 eval '[[ $(xdotool getwindowname "$main" 2>/dev/null) == *"mc.cir]" ]]'; then
    shot
    fail "F3 in the histogram window did not end the analysis: the window is \"$(xdotool getwindowname "$main" 2>/dev/null)\""
    return 1
  fi
  geometry "$main"
  key_to "$main" alt+w
  sleep 1
  shot
  keep_shot windows-menu
  read=$(screen_text "$wx" "$wy" 500 500 6 | plain)
  xdotool key Escape
  # (The scratch folder's name holds "histogram"; the window's title begins "Monte Carlo".)
  if [[ $read != *shapeeditor* || $read == *montecarlo* ]]; then
    fail "after Exit Analysis the Windows menu still lists the histogram window (read: \"$read\")"
    return 1
  fi
  key_to "$main" ctrl+o
  expect_window "^Open\$" 20 "ctrl+o after Exit Analysis opened no Open dialog" || return 1
  activate "$window"
  xdotool key Escape
}

# ---- Monte Carlo: a long run stopped with Esc, then Statistics ----------------------------------
# A run of 10,000 Monte Carlo cases of the transistor amplifier (20 % lot
# tolerance on its transistor's BF; so many that no machine ends them before
# the Esc), stopped with Esc a few seconds in; its
# histogram of the peak of V(OUT), then Monte Carlo > Statistics: the report
# counts the cases that ran to their end and lists a measured peak for each
# (the case Esc cut off is no measurement, so no 0.000 stands in the list).
# A second run, stopped later, and Statistics again: the report window
# already open shows the new count, not the first run's figures.
# The count of "N Runs" the report window shows, read from the screen.
mc_report_count() {
  screen_text "$wx" "$wy" "$ww" 160 6 | tr -s ' \n' ' ' | grep -o -E '[0-9]+ ?Runs' | head -1 | grep -o -E '[0-9]+'
}

# Esc after $1 seconds of the run; the plot settles in the main window.
mc_escape_after() {
  sleep "$1"
  key_to "$main" Escape
  sleep 1
  wait_plot || return 1
  if [[ -n $(find_window "^Tarnwick\$") ]]; then
    shot
    fail "Esc showed a message: $(ocr 0 0 1280 1024 6 | tr '\n' ' ' | head -c 200)"
    return 1
  fi
}

# Monte Carlo > Statistics; checks the report file and the window against each
# other and leaves the count in `reported`.
mc_statistics() {
  local report="$scratch/mc.TMC" when=$1 listed zeros saved=""
  [[ -e $report ]] && saved=$(stat -c %Y "$report")
  sleep 1.1
  # Alt+M is shared with the Model menu: the menu is opened by its title.
  activate "$main"
  release_modifiers
  shot
  local tx=383 ty=27
  ocr_word_before monte carlo "$wx" "$wy" 900 60 && tx=$wordx ty=$wordy
  xdotool mousemove "$tx" "$ty" click 1
  sleep 0.5
  xdotool key s
  if ! wait_for 30 eval '[[ -e $report && $(stat -c %Y "$report") != "$saved" ]]'; then
    shot
    fail "Monte Carlo > Statistics $when wrote no report: $(alive && echo "no file" || death_note)"
    return 1
  fi
  if ! wait_for 30 eval '[[ $(xdotool getwindowname "$main" 2>/dev/null) == *"mc.TMC"* ]]'; then
    shot
    fail "the report $when is not the active window: \"$(xdotool getwindowname "$main" 2>/dev/null)\""
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot "report-$when"
  reported=$(grep -a -o -E '^ *[0-9]+ Runs' "$report" | grep -o -E '[0-9]+')
  listed=$(awk '/Individual run statistics/ {on = 1; next} on && NF == 2 && $1 ~ /^[0-9]+$/' "$report" | wc -l)
  zeros=$(awk '/Individual run statistics/ {on = 1; next} on && NF == 2 && $1 ~ /^[0-9]+$/ && $2 + 0 == 0' "$report" | wc -l)
  if [[ -z $reported ]] || ((reported < 1 || reported >= 10000)); then
    fail "the report $when counts \"${reported:-no}\" runs of a run Esc stopped: $(head -c 300 "$report" | tr '\r\n' '  ')"
    return 1
  fi
  if ((listed != reported || zeros > 0)); then
    fail "the report $when counts $reported runs but lists $listed values, $zeros of them 0"
    return 1
  fi
  local shown
  shown=$(mc_report_count)
  if [[ $shown != "$reported" ]]; then
    fail "the report window $when shows \"${shown:-no} Runs\", the file it shows $reported"
    return 1
  fi
}

case_montecarlo_esc_statistics() {
  { sed -e 's/^\.MODEL QN NPN (BF=100 /.MODEL QN NPN (BF=100 LOT=20% /' -e 's/^Len=69\r$/Len=77\r/' \
      "$top/data/examples/transistor-amp.cir"
    printf '\r\n[Monte Carlo Options]\r\nAnalysis=Transient\r\nStatus=On\r\nDistribution=Normal\r\n'
    printf 'Number of Runs=10000\r\nSeed=5\r\n'
  } >"$scratch/mc.cir"
  launch mc.cir /T
  press_run || return 1
  main=$(find_window "^Tarnwick")
  mc_escape_after 6 || return 1
  keep_shot first-stop
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+m h a
  expect_window "^Properties$" 30 "Add Histogram opened no Properties sheet" || return 1
  activate "$window"
  xdotool key --delay 300 alt+p Home
  xdotool type --delay 30 "High_Y("
  xdotool key End
  xdotool type --delay 30 ",1)"
  xdotool key Return
  sleep 2
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || { fail "the histogram did not settle"; return 1; }
  keep_shot histogram
  local reported first
  mc_statistics first || return 1
  first=$reported
  # The second run, from the limits dialog, runs longer before its Esc.
  local limits
  limits=$(find_window "Analysis Limits")
  if [[ -z $limits ]]; then
    fail "the limits dialog is gone after the stopped run"
    return 1
  fi
  # (wait_plot put it off the screen, where it takes no focus.)
  xdotool windowmove --sync "$limits" 100 100 >/dev/null 2>&1
  key_to "$limits" F2
  mc_escape_after 20 || return 1
  keep_shot second-stop
  mc_statistics second || return 1
  if ((reported == first)); then
    fail "the second run, stopped later, measured as many runs as the first ($first): the case shows nothing"
    return 1
  fi
}

# ---- File > New: a picture beside each kind -----------------------------------------------------
# Ctrl+N opens the New dialog; left of each of its three choices stands a
# picture of the kind (dark ink on the button face), not an empty button, and
# the three pictures differ from one another.
case_new_dialog_pictures() {
  start_program "circuit1.cir" "the empty circuit window did not open" || return 1
  dialog_by_key "^New\$" 30 "Ctrl+N opened no New dialog" 20 key_to "$main" ctrl+n || return 1
  local dialog=$window dx=$wx dy=$wy dw=$ww dh=$wh
  keep_shot dialog
  shot_controls
  local choice row rx ry rh ink boxes=()
  for choice in Schematic SPICE/Text Library; do
    row=$(awk -F'\t' -v t="$choice" '$5 == "button" && $6 == t {print $1, $2, $4; exit}' "$last_shot.tsv")
    if [[ -z $row ]]; then
      fail "the New dialog shows no \"$choice\" choice (controls: $(cut -f6 "$last_shot.tsv" | tr '\n' ' '))"
      return 1
    fi
    read -r rx ry rh <<<"$row"
    # The picture's button: from the dialog's edge to the choice, over its row.
    local px=$((dx + 4)) py=$((ry + rh / 2 - 18)) pw=$((rx - dx - 6)) ph=36
    ink=$("$pixels" count "$last_shot" "$px" "$py" "$pw" "$ph" 000000 80)
    if ((ink < 15)); then
      fail "no picture beside \"$choice\": $ink dark pixels left of it; its commonest colours:" \
        $("$pixels" top "$last_shot" "$px" "$py" "$pw" "$ph" 4 | awk '{printf "#%s ", $1}')
      return 1
    fi
    # Its size and amount of ink tell the pictures apart.
    boxes+=("$("$pixels" colourbox "$last_shot" "$px" "$py" "$pw" "$ph" 000000 80 | awk '{print $3 - $1 "x" $4 - $2}')-$ink")
  done
  if [[ ${boxes[0]} == "${boxes[1]}" || ${boxes[1]} == "${boxes[2]}" || ${boxes[0]} == "${boxes[2]}" ]]; then
    fail "the three pictures of the New dialog look alike: ${boxes[*]}"
    return 1
  fi
  key_to "$dialog" Escape
}

selected() {
  local p
  [[ ${#patterns[@]} -eq 0 ]] && return 0
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053
    [[ $1 == $p ]] && return 0
  done
  return 1
}

shard=${TW_DESKTOP_SHARD:-0/1}
shard_index=${shard%/*}
shard_count=${shard#*/}
failed=()
retry=()

# ---- the Active and Passive Filter Designers ------------------------------------------------
# Design > Active Filters... opens the sheet with its three tabs and its button
# row; a new stopband edge typed into the Design page changes the orders the
# responses need at once; OK closes it and writes Active.flt where tarn.dat is
# kept; the passive designer offers no Bessel, Elliptic, Inverse Chebyshev or
# Delay; and while an analysis is open the Design menu opens nothing.

# Presses the filter sheet's button read as `word` (its label `button`), waits
# for its response window `title` and checks that the curve of `colour` spans
# at least `percent` % of the plot's columns. Uses the caller's sheet, sx..sh,
# pixels and colour_of.
fd_response_window() {
  local word=$1 button=$2 title=$3 colour=$4 percent=$5 what=$6 px py pw ph columns
  if ! ocr_word "$word" "$sx" "$sy" "$sw" "$sh"; then
    fail "the sheet shows no $button button"
    return 1
  fi
  activate "$sheet"
  xdotool mousemove "$wordx" "$wordy" click 1
  expect_window "^$title\$" 60 "$button opened no plot window" || return 1
  geometry "$window"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot "$word"
  px=$((wx + ww / 10)) py=$((wy + wh / 10)) pw=$((ww * 8 / 10)) ph=$((wh * 8 / 10))
  columns=$("$pixels" columns "$last_shot" "$px" "$py" "$pw" "$ph" "${colour_of[$colour]}" 40)
  if ((columns * 100 < pw * percent)); then
    fail "the $button window shows its $what in $columns of $pw columns; its commonest colours:" \
      $("$pixels" top "$last_shot" "$px" "$py" "$pw" "$ph" 6 | awk '{printf "#%s ", $1}')
    return 1
  fi
}
case_filter_designer() {
  start_program "^Tarnwick" "the main window did not open" || return 1
  local sheet read orders
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  find "$scratch" -iname Active.flt -delete
  local before
  before=$(xdotool getwindowname "$main" 2>/dev/null)
  activate "$main"
  release_modifiers
  dialog_by_key "^Active Filter Designer\$" 30 "Design > Active Filters... opened no sheet" 30 xdotool key --delay 300 alt+d a || return 1
  sheet=$window
  keep_shot sheet
  on_top "$sheet" "the designer sheet" || return 1
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  local word
  for word in design implementation options lowpass butterworth chebyshev elliptic mode1 passbandgain stopband \
    polesandzeros default cancel help; do
    if [[ $read != *"$word"* ]]; then
      fail "the Active Filter Designer does not read \"$word\" (read: ${read:0:300})"
      return 1
    fi
  done
  # The button row in its order, left to right (Bode, Step and Impulse stand
  # between Default and OK).
  local x_default x_cancel x_help
  ocr_word default "$wx" "$wy" "$ww" "$wh" && x_default=$wordx
  ocr_word cancel "$wx" "$wy" "$ww" "$wh" && x_cancel=$wordx
  ocr_word help "$wx" "$wy" "$ww" "$wh" && x_help=$wordx
  if [[ -z $x_default || -z $x_cancel || -z $x_help ]] || ((x_default >= x_cancel || x_cancel >= x_help)) ||
    ((x_cancel - x_default < ww / 2)); then
    fail "the buttons do not stand in the order Default, Bode, Step, Impulse, OK, Cancel, Help"
    return 1
  fi
  # The order texts of the defaults (Fs/Fc = 2, R 3.0103 dB, A 20 dB).
  orders=$(screen_text $((wx + ww / 2)) "$wy" $((ww / 2)) $((wh / 3)) 6 | plain)
  if [[ $orders != *butterworth4* || $orders != *elliptic2* ]]; then
    fail "the order texts of the default design do not read Butterworth 4, Elliptic 2 (read: ${orders:0:200})"
    return 1
  fi
  # A nearer stopband edge: into the field right of its label, then away.
  if ! ocr_word_before stopband fs "$wx" "$wy" "$ww" "$wh" && ! ocr_word fs "$wx" "$wy" "$ww" "$wh"; then
    fail "no Stopband (Fs) field found on the Design page"
    return 1
  fi
  xdotool mousemove $((wordx + 150)) "$wordy" click --repeat 3 1
  sleep 0.3
  xdotool key ctrl+a type 1500
  xdotool key Tab
  sleep 1
  shot
  keep_shot stopband
  orders=$(screen_text $((wx + ww / 2)) "$wy" $((ww / 2)) $((wh / 3)) 6 | plain)
  if [[ $orders != *butterworth6* || $orders != *elliptic3* ]]; then
    fail "the order texts did not follow the new stopband edge (read: ${orders:0:200})"
    return 1
  fi
  # Bode opens one plot window beside the sheet: the gain curve in blue and
  # the specification mask in red; a second press keeps the one window.
  local sx=$wx sy=$wy sw=$ww sh=$wh bode
  if ! ocr_word bode "$sx" "$sy" "$sw" "$sh"; then
    fail "the sheet shows no Bode button (read: $(screen_text "$sx" "$sy" "$sw" "$sh" 11 | plain | cut -c1-200))"
    return 1
  fi
  local bx=$wordx by=$wordy
  xdotool mousemove "$bx" "$by" click 1
  expect_window "^Bode Plot\$" 30 "Bode opened no plot window" || return 1
  bode=$window
  geometry "$bode"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot bode
  if ((wx < sx + sw && wx + ww > sx)); then
    fail "the Bode window ($wx+$ww) stands over the sheet ($sx+$sw)"
    return 1
  fi
  local px=$((wx + ww / 10)) py=$((wy + wh / 10)) pw=$((ww * 8 / 10)) ph=$((wh * 8 / 10)) columns mask
  columns=$("$pixels" columns "$last_shot" "$px" "$py" "$pw" "$ph" "${colour_of[blue]}" 40)
  mask=$("$pixels" count "$last_shot" "$px" "$py" "$pw" "$ph" "${colour_of[red]}" 40)
  if ((columns * 100 < pw * 60 || mask < 100)); then
    fail "the Bode window shows its gain curve in $columns of $pw columns and $mask pixels of the red mask; its commonest colours:" \
      $("$pixels" top "$last_shot" "$px" "$py" "$pw" "$ph" 6 | awk '{printf "#%s ", $1}')
    return 1
  fi
  activate "$sheet"
  xdotool mousemove "$bx" "$by" click 1
  sleep 1
  if (($(xdotool search --all --onlyvisible --pid "$program_pid" --name "^Bode Plot\$" 2>/dev/null | wc -l) != 1)); then
    fail "a second press of Bode did not keep one Bode window"
    return 1
  fi
  # Step simulates the design: its window shows the input and the response.
  fd_response_window step Step "Step Response Plot" blue 50 "first curve" || return 1
  # Impulse runs the design again with the input switch up: its window shows
  # the response (red) beside its input.
  fd_response_window impulse Impulse "Impulse Response Plot" red 30 response || return 1
  # The three windows stay in view together: side by side, or each stepped
  # down and sideways from the windows it overlaps, every title bar readable.
  local -a gx gy gw gh
  local name i j titles
  i=0
  for name in "Bode Plot" "Step Response Plot" "Impulse Response Plot"; do
    geometry "$(find_window "^$name\$")"
    gx[i]=$wx gy[i]=$wy gw[i]=$ww gh[i]=$wh
    i=$((i + 1))
  done
  for ((i = 0; i < 3; i++)); do
    for ((j = i + 1; j < 3; j++)); do
      if ((gx[i] < gx[j] + gw[j] && gx[j] < gx[i] + gw[i] && gy[i] < gy[j] + gh[j] && gy[j] < gy[i] + gh[i])) &&
        ((gy[j] - gy[i] < 15 || (gx[j] - gx[i] < 15 && gx[i] + gw[i] - gx[j] - gw[j] < 15))); then
        fail "the response windows $i and $j cover one another (${gx[i]},${gy[i]} ${gw[i]}x${gh[i]} / ${gx[j]},${gy[j]} ${gw[j]}x${gh[j]})"
        return 1
      fi
    done
  done
  shot
  keep_shot responses
  i=0
  for name in bode step impulse; do
    titles=$(screen_text "${gx[i]}" $((gy[i] > 26 ? gy[i] - 26 : 0)) "${gw[i]}" $((gy[i] > 26 ? 26 : gy[i])) 7 | plain)
    if [[ $titles != *"$name"* ]]; then
      fail "the title bar of the $name window is not readable with the three windows open (read: ${titles:0:100})"
      return 1
    fi
    i=$((i + 1))
  done
  # The Bode window keeps its whole rectangle: moved and made smaller, closed,
  # and opened again, it comes back where it was left.
  geometry "$bode"
  local kx=$((wx + 30)) ky=$((wy + 20)) kw=$((ww - 60)) kh=$((wh - 50))
  xdotool windowmove --sync "$bode" "$kx" "$ky" >/dev/null 2>&1 || xdotool windowmove "$bode" "$kx" "$ky"
  xdotool windowsize --sync "$bode" "$kw" "$kh" >/dev/null 2>&1 || xdotool windowsize "$bode" "$kw" "$kh"
  sleep 0.5
  geometry "$bode"
  kx=$wx ky=$wy kw=$ww kh=$wh
  activate "$bode"
  xdotool key alt+F4
  if ! wait_for 10 eval '[[ -z $(find_window "^Bode Plot\$") ]]'; then
    fail "Alt+F4 did not close the Bode window"
    return 1
  fi
  activate "$sheet"
  xdotool mousemove "$bx" "$by" click 1
  expect_window "^Bode Plot\$" 30 "Bode did not open its window again" || return 1
  bode=$window
  sleep 0.5
  geometry "$bode"
  if ((wx - kx > 2 || kx - wx > 2 || wy - ky > 2 || ky - wy > 2 || ww != kw || wh != kh)); then
    shot
    fail "the Bode window opened again at $wx,$wy ${ww}x$wh, not where it was left ($kx,$ky ${kw}x$kh)"
    return 1
  fi
  activate "$sheet"
  key_to "$sheet" Return
  if ! wait_for 30 eval '[[ -z $(find_window "^Active Filter Designer\$") ]]'; then
    shot
    fail "OK did not close the designer: $(alive && echo "still open" || death_note)"
    return 1
  fi
  if [[ -n $(find_window "^Bode Plot\$") || -n $(find_window "^Step Response Plot\$") ||
    -n $(find_window "^Impulse Response Plot\$") ]]; then
    fail "OK left a response window open"
    return 1
  fi
  if ! wait_for 10 eval '[[ -n $(find "$scratch" -name Active.flt -size +0) ]]'; then
    fail "OK wrote no Active.flt"
    return 1
  fi
  if ! grep -q '^Stopband=1500' "$(find "$scratch" -name Active.flt | head -n 1)"; then
    fail "Active.flt does not keep the new stopband edge"
    return 1
  fi
  # OK built the design (a macro by default) in a new window, maximised (its
  # name in the frame's title): the test bench with its impulse and step
  # sources, the macro part, and the ideal response's texts.
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  local title
  if ! wait_for 20 eval 'title=$(xdotool getwindowname "$main" 2>/dev/null); [[ $title == *"["*"]"* && $title != "$before" ]]'; then
    shot
    fail "OK showed no new maximised circuit window (title \"$title\", before \"$before\")"
    return 1
  fi
  shot
  find_area || return 1
  keep_shot generated
  local count
  count=$("$pixels" count "$last_shot" "$ax" "$ay" "$aw" "$ah" 0000FF 40)
  if ((count < 100)); then
    fail "the generated circuit shows no parts: $count pixels of #0000FF"
    return 1
  fi
  read=$(screen_text "$ax" "$ay" $((aw / 2)) $((ah / 2)) 6 | plain)
  for word in impulse switch step lowpass definelp; do
    if [[ $read != *"$word"* ]]; then
      fail "the generated circuit does not read \"$word\" (read: ${read:0:300})"
      return 1
    fi
  done
  # Create: Circuit on the Options page: OK draws the stages themselves
  # (opamps, resistors and capacitors in blue, their wires in green).
  activate "$main"
  release_modifiers
  dialog_by_key "^Active Filter Designer\$" 30 "Design > Active Filters... did not open again" 30 xdotool key --delay 300 alt+d a || return 1
  sheet=$window
  if ! ocr_word options "$wx" "$wy" "$ww" $((wh / 4)); then
    fail "the sheet shows no Options tab"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 1
  shot
  # Create's Circuit stands left of its Macro (the page's only "Macro").
  if ! ocr_word macro "$wx" "$wy" "$ww" "$wh"; then
    fail "the Options page shows no Create: Circuit, Macro choice"
    return 1
  fi
  xdotool mousemove $((wordx - 95)) "$wordy" click 1
  sleep 0.5
  activate "$sheet"
  key_to "$sheet" Return
  if ! wait_for 30 eval '[[ -z $(find_window "^Active Filter Designer\$") ]]'; then
    shot
    fail "OK did not close the designer the second time: $(alive && echo "still open" || death_note)"
    return 1
  fi
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  before=$title
  if ! wait_for 20 eval 'title=$(xdotool getwindowname "$main" 2>/dev/null); [[ $title == *"["*"]"* && $title != "$before" ]]'; then
    shot
    fail "OK with Create: Circuit showed no new maximised circuit window (title \"$title\")"
    return 1
  fi
  shot
  find_area || return 1
  activate "$main"
  drawn_circuit_shows || return 1
  keep_shot stages
  # The passive designer.
  activate "$main"
  release_modifiers
  dialog_by_key "^Passive Filter Designer\$" 30 "Design > Passive Filters... opened no sheet" 30 xdotool key --delay 300 alt+d p || return 1
  sheet=$window
  keep_shot passive
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *butterworth* || $read != *chebyshev* ]]; then
    fail "the Passive Filter Designer does not show its responses (read: ${read:0:200})"
    return 1
  fi
  for word in bessel elliptic inverse delay; do
    if [[ $read == *"$word"* ]]; then
      fail "the Passive Filter Designer offers \"$word\" (read: ${read:0:300})"
      return 1
    fi
  done
  # The buttons' row, read alone: the tabs above it hide it from the reading.
  if ! ocr_word cancel "$wx" $((wy + wh - 60)) "$ww" 60; then
    fail "the passive designer shows no Cancel button"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  if ! wait_for 30 eval '[[ -z $(find_window "^Passive Filter Designer\$") ]]'; then
    fail "Cancel did not close the passive designer"
    return 1
  fi
  if ! alive; then
    fail "the program died: $(death_note)"
    return 1
  fi
}

# ---- formula texts on the schematic -------------------------------------------------------------
# rc-filter.cir with ".define R 1k" and ".define C 100n" on its text page and
# the grid text ="fc="+str(1/(2*PI*R*C)): the schematic shows "fc=1.592K" (the
# default "3" formula format, three digits after the point) in place of the formula.
case_formula_text() {
  awk 'BEGIN {added = ".define R 1k\r\n.define C 100n\r\n"}
    /^\[Schematic\]/ && !done {printf "[Grid Text]\r\nText=\"=\"fc=\"+str(1/(2*PI*R*C))\"\r\nGrid=26,50\r\nCBorder=NONE\r\n\r\n"; done = 1}
    /^Len=/ {printf "Len=%d\r\n%s", substr($0, 5) + length(added), added; next}
    {print}' "$top/data/examples/rc-filter.cir" >"$scratch/formula.cir"
  xdotool mousemove 1279 1023
  open_circuit formula.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot opened
  # The text is the dark red ink below the circuit: read in a box around it.
  local box bx by bw bh left top right bottom read
  box=$("$pixels" inner "$last_shot" "$wx" "$wy" "$ww" "$wh" EFEFEF 2)
  read -r bx by bw bh <<<"$box"
  if [[ -z $box ]] || ((bw < 200 || bh < 400)); then
    fail "no drawing area found in the window of formula.cir (found: \"$box\")"
    return 1
  fi
  read -r left top right bottom < <("$pixels" colourbox "$last_shot" "$bx" $((by + 300)) "$bw" 300 800000 70)
  if [[ -z ${bottom:-} ]]; then
    fail "no text drawn below the circuit"
    return 1
  fi
  read=$(screen_text $((left - 8)) $((top - 8)) $((right - left + 16)) $((bottom - top + 16)) 7 400 | plain)
  # (A small "f" may read as "i".)
  if [[ $read != *c1592k* ]]; then
    fail "the schematic does not show fc=1.592K for the formula (read: ${read:0:300})"
    return 1
  fi
  if [[ $read == *str* ]]; then
    fail "the formula itself shows on the schematic (read: ${read:0:300})"
    return 1
  fi
}

# ---- Edit > Change > Rename Components... ------------------------------------------------------
# Three resistors named out of place: R1 at 50,24, R2 at 30,24, R3 at 40,14, and
# the grid text .PARAM P=R1*2. Edit > Change > Rename Components... by its keys
# asks for the order; with Top to Bottom (columns left to right, each read
# downwards) and OK the saved file names them R1 at 30,24, R2 at 40,14, R3 at
# 50,24, and the text follows its part: .PARAM P=R3*2. Undo gives the old
# names back.
# The PART of every part of a circuit file as "x,y=name" lines, and its .PARAM text.
rename_parts() {
  tr -d '\r' <"$1" | awk '/^\[/ {section = $0} section == "[Comp]" && /^Grid=/ {grid = substr($0, 6)}
    section == "[Attr]" && /^ONV=.*,PART,/ {n = split($0, f, ","); print grid "=" f[n]}
    /^Text="\.PARAM/ || /^\.PARAM/ {print $0}' | sort
}
case_rename_components() {
  local file="$scratch/rename.cir"
  {
    tr -d '\r' <"$top/data/examples/rc-filter.cir" | awk '/^\[Comp\]/ {exit} {print}'
    local part
    for part in 50,24,R1 30,24,R2 40,14,R3; do
      printf '[Comp]\nName=Resistor\nGrid=%s\n\n[Attr]\nONV=-10,-20,PART,%s\nStyle=8192\n\n' "${part%,*}" "${part##*,}"
    done
    printf '[Grid Text]\nText=".PARAM P=R1*2"\nGrid=26,40\nCBorder=NONE\n\n'
    # The text page gains a line that names a part: 26 + 2 + 13 bytes.
    tr -d '\r' <"$top/data/examples/rc-filter.cir" | awk '/^\[Schematic\]/ {on = 1} on {print}' |
      sed -e '/^\[Text Area\]/,/^\.MODEL/ s/^Len=26$/Len=41/' -e 's/^\.MODEL SIN1 SIN (F=1K A=1)$/&\n.PARAM Q=R1*3/'
  } | sed 's/$/\r/' >"$file"
  local before
  before=$(rename_parts "$file")
  xdotool mousemove 1279 1023
  launch rename.cir
  expect_window "rename.cir" 90 "the window of rename.cir did not open" || return 1
  main=$(find_window "^Tarnwick")
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot opened
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+e h r
  if ! wait_window '^Rename Components$' 30; then
    shot
    keep_shot menu
    fail "Edit > Change > Rename Components... opened no dialog: $(alive && echo "no window" || death_note)"
    return 1
  fi
  local dialog=$window dx dy dw dh read word
  sleep 0.5
  shot
  keep_shot dialog
  geometry "$dialog"
  dx=$wx dy=$wy dw=$ww dh=$wh
  read=$(screen_text "$dx" "$dy" "$dw" "$dh" 11 | plain)
  for word in order lefttoright toptobottom cancel; do
    if [[ $read != *"$word"* ]]; then
      fail "the Rename Components dialog does not read \"$word\" (read: \"$read\")"
      return 1
    fi
  done
  if ! ocr_word bottom "$dx" "$dy" "$dw" "$dh"; then
    fail "no Top to Bottom choice found in the dialog"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  sleep 0.5
  shot
  keep_shot top_to_bottom
  key_to "$dialog" Return
  if ! wait_for 20 window_gone "$dialog"; then
    shot
    fail "OK did not close the Rename Components dialog"
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot renamed
  activate "$main"
  xdotool key alt+f s
  local wanted=$'.PARAM P=R3*2"\n30,24=R1\n40,14=R2\n50,24=R3\n.PARAM Q=R3*3' after
  wanted=$(printf 'Text="%s\n' "$wanted" | sort)
  if ! wait_for 20 eval '[[ $(rename_parts "$file") == "$wanted" ]]'; then
    fail "after Rename Components (Top to Bottom) the saved file names $(rename_parts "$file" | tr '\n' ' '), not $(tr '\n' ' ' <<<"$wanted")"
    return 1
  fi
  activate "$main"
  xdotool key ctrl+z
  sleep 0.5
  xdotool key alt+f s
  if ! wait_for 20 eval '[[ $(rename_parts "$file") == "$before" ]]'; then
    fail "Undo did not give back the old names: the file names $(rename_parts "$file" | tr '\n' ' ')"
    return 1
  fi
  geometry "$main"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  keep_shot undone

  # Again from the text page, whose line it renames: with the keyboard still
  # there, Ctrl+Z takes back the whole renaming, parts and page together.
  activate "$main"
  xdotool key ctrl+Next
  sleep 1
  release_modifiers
  xdotool key --delay 300 alt+e h r
  expect_window '^Rename Components$' 30 "Rename Components... opened no dialog from the text page" || return 1
  dialog=$window
  key_to "$dialog" Return
  wait_for 20 window_gone "$dialog" || { fail "OK did not close the Rename Components dialog"; return 1; }
  sleep 0.5
  xdotool key alt+f s
  if ! wait_for 20 eval '[[ $(rename_parts "$file") == "$wanted" ]]'; then
    fail "Rename Components from the text page saved $(rename_parts "$file" | tr '\n' ' ')"
    return 1
  fi
  shot
  keep_shot text-page-renamed
  xdotool key ctrl+z
  sleep 0.5
  xdotool key alt+f s
  if ! wait_for 20 eval '[[ $(rename_parts "$file") == "$before" ]]'; then
    shot
    fail "Ctrl+Z on the text page did not take back the renaming: the file names $(rename_parts "$file" | tr '\n' ' ')"
    return 1
  fi
}

# ---- the Calculator -------------------------------------------------------------------------------
# Windows > Calculator... opens it centred over the main window and on top;
# 2*PI gives 6.2831853071795862E+00 (the default "16e": sixteen digits after the point); the circuit's define RX
# of 2k gives RX*2 as 4.0000000000000000E+03; X^3 differentiated by X shows
# 3*X^2 and Decimal repeats the derivative; moved and closed with Esc it
# reopens where it was; after exit tarn.dat holds the recent expressions and
# the next start lists them again.
calculator_open() {
  activate "$main"
  xdotool key alt+w
  sleep 0.6
  xdotool key t
  wait_window "^Calculator\$" 30
}
# The upper part of the Calculator (expression and result) as read.
calculator_result() {
  shot
  ocr "$cx" "$cy" "$cw" $((ch * 2 / 5)) 6 | plain
}
case_calculator() {
  awk 'BEGIN {added = ".define RX 2k\r\n"}
    /^Len=/ {printf "Len=%d\r\n%s", substr($0, 5) + length(added), added; next}
    {print}' "$top/data/examples/transistor-amp.cir" >"$scratch/calc.cir"
  xdotool mousemove 1279 1023
  launch calc.cir
  expect_window "calc.cir" 90 "the window of calc.cir did not open" || return 1
  main=$(find_window "^Tarnwick")
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  local mx=$wx my=$wy mw=$ww mh=$wh read
  if ! calculator_open; then
    shot
    fail "Windows > Calculator... opened no Calculator: $(alive && echo "no window" || death_note)"
    return 1
  fi
  calc=$window
  geometry "$calc"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  cx=$wx cy=$wy cw=$ww ch=$wh
  keep_shot opened
  on_top "$calc" "the Calculator" || return 1
  local dx=$((cx + cw / 2 - mx - mw / 2)) dy=$((cy + ch / 2 - my - mh / 2))
  if ((dx < -60 || dx > 60 || dy < -80 || dy > 80)); then
    fail "the Calculator is not centred over the main window (centre off by $dx, $dy)"
    return 1
  fi
  # Enter presses Calculate, the default button.
  key_to "$calc" ctrl+a
  xdotool type --delay 60 "2*PI"
  xdotool key Return
  sleep 1
  read=$(calculator_result)
  keep_shot two_pi
  if [[ $read != *62831853071795862e00* ]]; then
    fail "2*PI does not show 6.2831853071795862e+00 (read: ${read:0:200})"
    return 1
  fi
  key_to "$calc" ctrl+a
  xdotool type --delay 60 "RX*2"
  xdotool key Return
  sleep 1
  read=$(calculator_result)
  keep_shot rx
  if [[ $read != *40000000000000000e03* ]]; then
    fail "RX*2 with the circuit's .define RX 2k does not show 4.0000000000000000e+03 (read: ${read:0:200})"
    return 1
  fi
  # X^3 differentiated by X: the variable field lies under its label, the
  # Differentiate button under the field, both at the label's first word.
  shot
  if ! ocr_word_before differentiate with "$cx" "$cy" "$cw" "$ch"; then
    fail "the Calculator shows no \"Differentiate With Respect To\" (read: $(screen_text "$cx" "$cy" "$cw" "$ch" 11 | plain))"
    return 1
  fi
  local lx=$wordx ly=$wordy
  key_to "$calc" ctrl+a
  xdotool type --delay 60 "X^3"
  xdotool mousemove "$lx" $((ly + 22))
  sleep 0.5
  xdotool click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 60 "X"
  xdotool mousemove "$lx" $((ly + 58))
  sleep 0.5
  xdotool click 1
  sleep 1
  shot
  keep_shot derivative
  # The result field's text (which the reading takes for other signs): the
  # short "3*X^2" in place of the long number, the tarn.dat check below
  # telling that it was a derivative of X^3 by X.
  local inside="$((cx + 14)) $((cy + 47)) $((cw - 30)) 14" ink left right
  read -r left _ right _ < <("$pixels" inkbox "$last_shot" $inside FFFFFF 100)
  ink=$((${right:-0} - ${left:-0}))
  if [[ -z ${left:-} ]] || ((ink < 15 || ink > 80)); then
    fail "X^3 differentiated by X does not show a short derivative in the result field (ink ${ink} px wide)"
    return 1
  fi
  local derivative=$ink
  # Decimal repeats the derivative, not a value.
  if ! ocr_word decimal "$cx" "$cy" "$cw" "$ch"; then
    fail "no Decimal button (read: $(screen_text "$cx" "$cy" "$cw" "$ch" 11 | plain))"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy"
  sleep 0.5
  xdotool click 1
  sleep 1
  shot
  keep_shot decimal
  read -r left _ right _ < <("$pixels" inkbox "$last_shot" $inside FFFFFF 100)
  if ((${right:-0} - ${left:-0} != derivative)); then
    fail "Decimal did not repeat the derivative (its text was $derivative px wide, now $((${right:-0} - ${left:-0})))"
    return 1
  fi
  # Moved, closed with Esc, reopened where it was.
  xdotool windowmove --sync "$calc" 40 60 >/dev/null 2>&1 || xdotool windowmove "$calc" 40 60
  sleep 0.6
  geometry "$calc"
  local px=$wx py=$wy
  key_to "$calc" Escape
  if ! wait_for 20 eval '[[ -z $(find_window "^Calculator\$") ]]'; then
    fail "Esc did not close the Calculator"
    return 1
  fi
  if ! calculator_open; then
    fail "the Calculator did not open again"
    return 1
  fi
  calc=$window
  geometry "$calc"
  if ((wx < px - 30 || wx > px + 30 || wy < py - 40 || wy > py + 40)); then
    fail "the Calculator reopened at $wx,$wy, not where it was closed ($px,$py)"
    return 1
  fi
  key_to "$calc" Escape
  wait_for 20 eval '[[ -z $(find_window "^Calculator\$") ]]' || true
  if ! quit_by_alt_f4 "$main" 60; then
    fail "the program did not end"
    return 1
  fi
  local section
  section=$(awk '/^\[/ {on = ($0 ~ /^\[Last Used Calculator Expressions\]/)} on' "$scratch/tarn.dat" | tr -d '\r')
  if ! grep -qx 'EXPRESSION_1=X^3' <<<"$section" || ! grep -qx 'DERIVATIVE_1=X' <<<"$section" ||
    ! grep -qx 'EXPRESSION_2=RX\*2' <<<"$section" || ! grep -qx 'EXPRESSION_3=2\*PI' <<<"$section" ||
    grep -q '^DERIVATIVE_[23]' <<<"$section" || ! grep -qx 'Max=10' <<<"$section"; then
    fail "tarn.dat does not keep the recent expressions: $(tr '\n' ' ' <<<"$section")"
    return 1
  fi
  launch
  if ! wait_window "^Tarnwick" 90; then
    fail "the program did not start again: $(alive && echo "no window" || death_note)"
    return 1
  fi
  main=$window
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  if ! calculator_open; then
    fail "the Calculator did not open after the new start"
    return 1
  fi
  calc=$window
  geometry "$calc"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  cx=$wx cy=$wy cw=$ww ch=$wh
  shot
  keep_shot restarted
  # The expression field is filled (X^3, which the reading takes for other signs).
  read -r left _ right _ < <("$pixels" inkbox "$last_shot" $((cx + 14)) $((cy + 10)) $((cw - 60)) 12 FFFFFF 100)
  if [[ -z ${left:-} ]] || ((right - left < 10)); then
    fail "the recent expression X^3 is not offered after the new start (the expression field is empty)"
    return 1
  fi
  key_to "$calc" Escape
}

# ---- first-hour paths ------------------------------------------------------------------------
# Text mode and a click on the page: the Grid Text sheet must take typing and
# its buttons, not hang under the press that opened it (the view kept the
# mouse); OK puts the text on the page, Esc leaves nothing.
# Text mode by the menu (Options > Mode > Text) or, with "key", by its key
# Ctrl+T; then a click at the grid point.
grid_text_sheet() {
  activate "$main"
  release_modifiers
  if [[ ${3:-} == key ]]; then
    xdotool key ctrl+t
  else
    xdotool key alt+o m
    sleep 0.3
    xdotool key t
  fi
  sleep 0.3
  xdotool mousemove $(grid_xy "$1" "$2") click 1
  expect_window "^Grid Text\$" 20 "a click in Text mode opened no Grid Text sheet" || return 1
  sheet=$window
}
case_grid_text_click() {
  start_drawing || return 1
  area_shot empty || return 1
  grid_text_sheet 30 20 || return 1
  key_to "$sheet" ctrl+a
  xdotool type --delay 60 "HELLO"
  xdotool key Return
  if ! wait_for 20 window_gone "$sheet"; then
    shot
    fail "OK (Return) did not close the Grid Text sheet: the sheet takes no keys"
    return 1
  fi
  area_shot with_text || return 1
  if (($(area_diff empty with_text) < 30)); then
    fail "the text typed into the Grid Text sheet does not show on the page"
    return 1
  fi
  # A second text, in Text mode by Ctrl+T, given up with Cancel: nothing is added.
  grid_text_sheet 30 40 key || return 1
  key_to "$sheet" ctrl+a
  xdotool type --delay 60 "GONE"
  geometry "$sheet"
  shot
  # The buttons' row, read alone: the tabs above it hide it from the reading.
  if ! ocr_word cancel "$wx" $((wy + wh - 60)) "$ww" 60; then
    fail "the Grid Text sheet shows no Cancel button"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  if ! wait_for 20 window_gone "$sheet"; then
    shot
    fail "Cancel did not close the Grid Text sheet"
    return 1
  fi
  area_shot after_cancel || return 1
  if (($(area_diff with_text after_cancel) > 4)); then
    fail "the Grid Text sheet given up with Esc changed the page"
    return 1
  fi
  activate "$main"
  xdotool key alt+f s
  answer_file_dialog "Save As" texts.cir || return 1
  local file="$scratch/data/texts.cir"
  if ! wait_file "$file" 20; then
    fail "Save As wrote no texts.cir: $(alive && echo "nothing written" || death_note)"
    return 1
  fi
  local texts
  texts=$(grep -a -A1 '^\[Grid Text\]' "$file" | grep -a '^Text=' | tr -d '\r' | tr '\n' ' ')
  if [[ $texts != 'Text="HELLO" ' ]]; then
    fail "the saved circuit's grid texts are \"$texts\", not the one typed (HELLO)"
    return 1
  fi
}

# The plot window's own keys, as its Scale menu shows them: F6 (Auto Scale)
# brings a zoomed plot back to its data, Ctrl+Home (Restore Limit Scales) to
# the ranges the limits give.
plot_area_shot() {
  xdotool mousemove 1279 1023
  expect_settled 30 "$wx" "$wy" "$ww" "$wh" "the plot did not settle ($1)" || return 1
  cp "$last_shot" "$scratch/$1.xwd"
}
plot_diff() { "$pixels" diff "$scratch/$1.xwd" "$scratch/$2.xwd" "$wx" "$wy" "$ww" "$wh" 40; }
case_plot_keys() {
  launch spice/rc-filter.ckt /T
  press_run && wait_plot || return 1
  geometry "$main"
  activate "$main"
  plot_area_shot whole || return 1
  local key
  for key in F6 ctrl+Home; do
    activate "$main"
    release_modifiers
    xdotool key ctrl+KP_Add
    plot_area_shot "zoomed-$key" || return 1
    if (($(plot_diff whole "zoomed-$key") < 500)); then
      fail "Ctrl+Num+ did not zoom the plot (before $key)"
      return 1
    fi
    activate "$main"
    release_modifiers
    xdotool key "$key"
    plot_area_shot "after-$key" || return 1
    local changed left
    changed=$(plot_diff "zoomed-$key" "after-$key")
    left=$(plot_diff whole "after-$key")
    if ((changed < 500 || left * 4 > changed)); then
      fail "$key did not bring the zoomed plot back ($changed pixels changed, $left still differ from the plot before the zoom)"
      return 1
    fi
  done
}

# Alt+1 (Transient, a key of the main menu while no analysis runs) typed in
# the Analysis Limits dialog during the analysis: a menu key, never a 1 in
# the field that has the focus.
case_limits_alt_key() {
  launch spice/rc-filter.ckt /T
  wait_limits || return 1
  geometry "$dialog"
  activate "$dialog"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  cp "$last_shot" "$scratch/before.xwd"
  local key
  for key in alt+1 alt+2 alt+3; do
    key_to "$dialog" "$key"
    sleep 0.3
  done
  release_modifiers
  xdotool mousemove 1279 1023
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
  local changed
  changed=$("$pixels" diff "$scratch/before.xwd" "$last_shot" "$wx" "$wy" "$ww" "$wh" 40)
  if ((changed > 40)); then
    fail "Alt+1, Alt+2 and Alt+3 changed the limits dialog ($changed pixels): typed into its field"
    return 1
  fi
}

# Exit Analysis takes the FFT window with the plot; the next run of the
# analysis brings it back.
# A busy machine may paint the pop-up late: the positive checks look again
# after longer pauses (fft_listed), the negative one does not.
windows_menu_lists_fft() {
  activate "$main"
  release_modifiers
  xdotool key alt+w
  sleep "${1:-0.8}"
  shot
  # The program is asked for the menu's entries while the pop-up is still open.
  shot_controls
  xdotool key Escape
  sleep 0.3
  geometry "$main"
  # The pop-up hangs under its title at the left: its entries, window list last.
  screen_text $((wx + 80)) $((wy + 30)) 460 $((wh / 2)) 6 | plain | grep -q 'fftharm'
}
fft_listed() {
  windows_menu_lists_fft || windows_menu_lists_fft 2 || windows_menu_lists_fft 4
}
case_fft_exit() {
  printf 'tones\nV1 IN 0 SIN(0 1 1K)\nR1 IN 0 1K\n.TRAN 1U 5M 0 1U\n.PRINT TRAN V(IN)\n.END\n' >"$scratch/tones.ckt"
  launch tones.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  release_modifiers
  xdotool key --delay 300 alt+t f a
  expect_window "^Properties\$" 30 "Add FFT Window opened no Properties sheet" || return 1
  activate "$window"
  xdotool key Return
  sleep 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  if ! fft_listed; then
    fail "the Windows menu lists no FFT window after Add FFT Window"
    return 1
  fi
  activate "$main"
  release_modifiers
  xdotool key F3
  sleep 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  if windows_menu_lists_fft; then
    fail "the FFT window is still open after Exit Analysis"
    return 1
  fi
  activate "$main"
  release_modifiers
  xdotool key alt+1
  press_run && wait_plot || return 1
  if ! fft_listed; then
    fail "the next run did not bring the FFT window back"
    return 1
  fi
}

# The number of the next unclaimed case of the queue shared by every share (a counter file
# under a lock, in TW_DESKTOP_QUEUE, which they all see); the counter counts on past the last
# case, so a share that finds it there stops. 1 when the lock is not had within a minute.
# ---- help ------------------------------------------------------------------------------------
# The help window's title names the page and its topic: "<title> - Tarnwick Help [<topic>]".
wait_help() {
  if ! wait_window "Tarnwick Help \\[$1\\]" 30; then
    shot
    fail "$2 did not open help topic $1: $(alive && echo "no such help window (windows: $(xdotool search --onlyvisible --pid "$program_pid" --name . getwindowname %@ 2>/dev/null | tr '\n' '|'))" || death_note)"
    return 1
  fi
  help=$window
  geometry "$help"
  wait_settled 30 "$wx" "$wy" "$ww" "$wh" || true
}

# F1 in the Transient Analysis Limits opens that dialog's page, which names its fields.
case_help_f1_limits() {
  start_program "rc-filter.ckt" "the text window of rc-filter.ckt did not open" spice/rc-filter.ckt || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  activate "$main"
  release_modifiers
  xdotool key alt+a
  sleep 0.5
  dialog_by_key "^Transient Analysis Limits" 60 "Analysis > Transient did not open its limits" 30 xdotool key t || return 1
  local limits=$window read
  key_to "$limits" F1
  wait_help 16072 "F1 in the Transient Analysis Limits" || return 1
  keep_shot page
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *transientanalysislimits* || $read != *maximumtimestep* ]]; then
    fail "the help page does not show the Transient Analysis Limits and its fields (read: ${read:0:200})"
    return 1
  fi
}

# Help > Search for Help On: "Monte Carlo" lists the Monte Carlo page first; opening the
# hit shows it.
case_help_search() {
  start_program "^Tarnwick" "the main window did not open" || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh" || true
  activate "$main"
  release_modifiers
  xdotool key alt+h
  sleep 0.5
  xdotool key s
  wait_help contents "Help > Search for Help On" || return 1
  local read
  key_to "$help" ctrl+a
  xdotool type --delay 60 "Monte Carlo"
  xdotool key Return
  sleep 1
  shot
  keep_shot hits
  read=$(screen_text "$wx" "$wy" $((ww / 3)) "$wh" 11 | plain)
  if [[ $read != *montecarlooptions* ]]; then
    fail "the search lists no Monte Carlo options page (read: ${read:0:200})"
    return 1
  fi
  if ! ocr_word_before monte carlo "$wx" "$wy" $((ww / 3)) "$wh"; then
    fail "the first hit cannot be found on the screen (read: ${read:0:200})"
    return 1
  fi
  xdotool mousemove "$wordx" "$wordy" click 1
  wait_help monte-carlo "a click on the Monte Carlo hit" || return 1
  keep_shot page
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *numberofruns* ]]; then
    fail "the Monte Carlo page does not show its options (read: ${read:0:200})"
    return 1
  fi
}

# Options > Mode > Help (Ctrl+H), then a click on a transistor: its model's parameter page.
case_help_mode_part() {
  attr_circuit NPN Q1 QN ".MODEL QN NPN (BF=100)"
  open_circuit attr.cir || return 1
  geometry "$main"
  wait_settled 60 "$wx" "$wy" "$ww" "$wh"
  find_area || return 1
  area_shot before || return 1
  keep_shot circuit
  activate "$main"
  release_modifiers
  xdotool key alt+o
  sleep 0.5
  xdotool key m
  sleep 0.5
  xdotool key h
  sleep 0.5
  xdotool mousemove $(grid_xy 32 20) click 1
  wait_help 6006 "a click on the transistor in Help mode" || return 1
  keep_shot page
  local read
  read=$(screen_text "$wx" "$wy" "$ww" "$wh" 11 | plain)
  if [[ $read != *modeltypenpn* || $read != *maximumforwardbeta* || $read != *saturationcurrent* ]]; then
    fail "the help page does not show the NPN model's parameters (read: ${read:0:600})"
    return 1
  fi
}

# A deck whose operating point cannot converge in the one iteration its
# .OPTIONS allow runs with Convergence Assist: after F3 Ctrl+S saves the
# relaxed options, written into the deck's text before its .END;
# Ctrl+Z takes them back as one step, and Ctrl+S saves the deck as it was.
relaxed_deck_text() { grep -v '^;\$' "$scratch/stubborn.ckt" | tr -d '\r'; }

case_relaxed_options() {
  local deck="$scratch/stubborn.ckt" original
  printf '%s\n' 'stubborn' 'V1 IN 0 SIN(3 2 1K)' 'R1 IN OUT 1K' 'D1 OUT 0 DMOD' '.MODEL DMOD D' \
    '.OPTIONS ITL1=1' '.TRAN 0.1M 1M' '.END' >"$deck"
  original=$(relaxed_deck_text)
  launch stubborn.ckt /T
  press_run && wait_plot || return 1
  activate "$main"
  xdotool key F3
  if ! wait_for 20 eval '[[ -z $(find_window "Transient Analysis") ]]'; then
    shot
    fail "F3 did not end the analysis"
    return 1
  fi
  main=$(find_window "stubborn.ckt")
  activate "$main"
  xdotool key ctrl+s
  if ! wait_for 20 grep -q '^\.OPTIONS GMIN=1e-09' "$deck"; then
    shot
    fail "Ctrl+S did not save the relaxed options: $(alive && tr -d '\r' <"$deck" | tr '\n' '|' || death_note)"
    return 1
  fi
  local saved
  saved=$(relaxed_deck_text | tr '\n' '|')
  if [[ $saved != *'|.OPTIONS ITL1=250|.TRAN 0.1M 1M|.OPTIONS PIVREL=1|.OPTIONS GMIN=1e-09|.END|'* ]]; then
    fail "the saved deck does not hold the relaxed options before its .END: $saved"
    return 1
  fi
  activate "$main"
  xdotool key ctrl+z
  sleep 0.5
  xdotool key ctrl+s
  if ! wait_for 20 eval '[[ $(relaxed_deck_text) == "$original" ]]'; then
    shot
    fail "Ctrl+Z and Ctrl+S did not bring the deck back: $(tr -d '\r' <"$deck" | tr '\n' '|')"
    return 1
  fi
}

# Options > Status Bar with the Analysis Limits dialog open: the dialog's own
# prompt bar goes with the main status bar (the dialog grows shorter by it)
# and comes back with it.
limits_height() { geometry "$dialog" && echo "$wh"; }

case_limits_status_bar() {
  launch spice/rc-filter.ckt /T
  wait_limits || return 1
  main=$(find_window "^Tarnwick")
  local shown hidden
  sleep 1
  shown=$(limits_height)
  for step in hide show; do
    activate "$main"
    release_modifiers
    xdotool key alt+o
    sleep 0.5
    xdotool key s
    if [[ $step == hide ]]; then
      if ! wait_for 10 eval '(( $(limits_height) < shown ))'; then
        shot
        fail "hiding the status bar left the limits dialog's prompt bar (height $(limits_height), was $shown)"
        return 1
      fi
      hidden=$(limits_height)
    elif ! wait_for 10 eval '(( $(limits_height) == shown ))'; then
      shot
      fail "showing the status bar again did not bring the prompt bar back (height $(limits_height), was $shown, hidden $hidden)"
      return 1
    fi
  done
}

# The untitled names count from 1 again when a demo begins and ends: after
# the user made circuit2.cir and closed it, a General Demo ended with Esc
# leaves Ctrl+N naming the next new schematic from 1 again: circuit1.cir, or
# circuit2.cir while the window circuit1.cir the program opened with is still
# open (the demo's example, opened over it, takes its place when it was
# left untouched).
untitled_new_window() {
  key_to "$1" ctrl+n
  expect_window "^New\$" 30 "Ctrl+N opened no New dialog" || return 1
  key_to "$window" Return
  wait_for 20 eval '[[ -z $(find_window "^New\$") ]]'
}

case_demo_untitled_names() {
  mkdir -p "$scratch/data/examples"
  cp "$top/data/examples/rc-filter.cir" "$scratch/data/examples/"
  cp "$(dirname "$program")/demo.tw8" "$scratch/demo.tw8"
  start_program "circuit1.cir" "the empty circuit window did not open" || return 1
  untitled_new_window "$main" || return 1
  if ! wait_window "circuit2.cir" 30; then
    shot
    fail "the first new circuit is not circuit2.cir: $(xdotool getwindowname "$main" 2>/dev/null)"
    return 1
  fi
  key_to "$window" ctrl+F4
  if ! wait_for 20 eval '[[ -z $(find_window "circuit2.cir") ]]'; then
    shot
    fail "Ctrl+F4 did not close circuit2.cir"
    return 1
  fi
  main=$(find_window "^Tarnwick")
  activate "$main"
  xdotool key alt+h
  sleep 0.5
  xdotool key g
  if ! wait_for 30 eval 'compgen -G "$scratch/tmp/tw-demo-*/rc-filter.cir" >/dev/null'; then
    shot
    fail "Help > General Demo opened no scratch copy of the RC filter: $(alive && echo "none" || death_note)"
    return 1
  fi
  sleep 2
  xdotool key Escape
  if ! wait_for 30 eval '! compgen -G "$scratch/tmp/tw-demo-*" >/dev/null'; then
    shot
    fail "Esc did not end the demo: $(alive && echo "still playing" || death_note)"
    return 1
  fi
  sleep 1
  main=$(find_window "^Tarnwick")
  local expected=circuit1.cir
  [[ -n $(find_window "circuit1.cir") ]] && expected=circuit2.cir
  untitled_new_window "$main" || return 1
  if ! wait_window "$expected" 20; then
    shot
    fail "after the demo the new circuit is not $expected: $(xdotool getwindowname "$(find_window "^Tarnwick")" 2>/dev/null)"
    return 1
  fi
}

# ---- a supply named like its node -----------------------------------------------------------
# Classic decks name a supply after its node (VDD VDD 0 5): the run warns once
# that a part and a node share a name, then plots I(VDD), the source's current,
# and V(VDD), the node's voltage, with no illegal-expression error and no
# floating-point fault left behind by the warning's box.
case_supply_named_like_node() {
  printf '%s\n' "supply named like its node" "VDD VDD 0 5" "R1 VDD 0 1K" ".TRAN 1m 10m" \
    ".PLOT TRAN I(VDD) V(VDD)" ".END" >"$scratch/vdd.ckt"
  launch vdd.ckt /T
  local end=$((SECONDS + 90)) warned=0 ran=0 box read
  while ((SECONDS < end)); do
    box=$(find_window "^TW8 (Error|Warning)")
    if [[ -n $box ]]; then
      sleep 0.5
      shot
      keep_shot message
      geometry "$box"
      read=$(screen_text "$wx" "$wy" "$ww" "$wh" 6 | plain)
      if [[ $read != *partandnodehavethesamename* ]]; then
        fail "a message other than the part and node warning shows (read: \"$(cut -c1-200 <<<"$read")\")"
        return 1
      fi
      ((warned++))
      activate "$box"
      xdotool key Return
      wait_for 10 window_gone "$box"
    elif ((!ran)) && [[ -n $(find_window "Analysis Limits") ]]; then
      press_run || return 1
      ran=1
    elif ((ran && warned)); then
      break
    fi
    sleep 0.5
    alive || break
  done
  if ((warned != 1)); then
    shot
    fail "the part and node warning showed $warned times, not once: $(alive && echo "alive" || death_note)"
    return 1
  fi
  wait_plot || return 1
  keep_shot plot
  if [[ -n $(find_window "^TW8 (Error|Warning)") ]]; then
    fail "a message box shows after the run"
    return 1
  fi
  check_curves blue red
}

claim_case() {
  local queue=$TW_DESKTOP_QUEUE next
  (
    flock -w 60 9 || exit 1
    next=$(cat "$queue/next" 2>/dev/null)
    [[ $next =~ ^[0-9]+$ ]] || next=0
    echo $((next + 1)) >"$queue/next" || exit 1
    echo "$next"
  ) 9>>"$queue/lock"
}

# Runs a case function. A case that ends with a failing status without having said
# why fails all the same: a check whose failure was not reported must not pass.
run_case() {
  local status=0
  "$@" || status=$?
  if ((status != 0 && case_failed == 0)); then
    fail "the case ended with status $status without naming a failed check"
  fi
}

run_one() {
  local name=$1
  shift
  begin_case "$name"
  # A misspelt or unreadable row must fail, not pass with nothing checked.
  if declare -F "$1" >/dev/null; then
    run_case "$@"
  else
    fail "no case function \"$1\""
  fi
  end_case && return 0
  retry+=("$name $*")
}

# The selected cases' rows, the longest first.
ordered=()
for name in "${longest_first[@]}"; do
  for row in "${case_table[@]}"; do
    [[ ${row%% *} == "$name" ]] && selected "$name" && ordered+=("$row")
  done
done
for row in "${case_table[@]}"; do
  name=${row%% *}
  [[ " ${longest_first[*]} " == *" $name "* ]] && continue
  selected "$name" && ordered+=("$row")
done

if [[ -n ${TW_DESKTOP_QUEUE:-} ]]; then
  # Claims cases from the queue the other shares share until none is left.
  while true; do
    if ! index=$(claim_case); then
      echo "FAILED: the case queue in $TW_DESKTOP_QUEUE could not be claimed"
      failed+=("(the case queue)")
      break
    fi
    ((index < ${#ordered[@]})) || break
    run_one ${ordered[$index]}
  done
else
  for index in "${!ordered[@]}"; do
    ((index % shard_count == shard_index)) && run_one ${ordered[$index]}
  done
fi

# A failed case runs once more after the share's other cases, on a fresh display
# and from a fresh scratch copy, and fails the stage only when it fails again.
# A busy machine now and then keeps a window from the keys typed at it; a fault
# of the program fails both tries. Each first try's artefacts stay beside the
# second's, named <case>-try1.
passed_second=()
for row in "${retry[@]}"; do
  set -- $row
  name=$1
  shift
  for f in "$shots/$name".*; do
    [[ -e $f ]] && mv "$f" "$shots/$name-try1.${f##*.}"
  done
  rm -rf "$work/$name-try1"
  [[ -d $work/$name ]] && mv "$work/$name" "$work/$name-try1"
  if [[ ${TW_DESKTOP_RETRY:-1} == 0 ]] || ! declare -F "$1" >/dev/null; then
    failed+=("$name")
    continue
  fi
  echo "trying $name again, after the rest, on a fresh display"
  stop_display
  start_display || exit 1
  begin_case "$name"
  run_case "$@"
  if end_case; then
    passed_second+=("$name")
  else
    failed+=("$name")
  fi
done

echo "desktop stage: $((SECONDS - stage_started)) s"
[[ ${#passed_second[@]} -gt 0 ]] && echo "desktop stage: passed at the second try: ${passed_second[*]}"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "desktop stage FAILED: ${failed[*]} (screenshots and program output in $shots)"
  exit 1
fi
echo "desktop stage passed"
