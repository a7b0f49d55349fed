# Sourced by the shell tests: a scratch program folder with its own copy of the
# binaries (tarnwick and the window program tarnwick-gui it starts), the shipped library (copied, so indexes the runs write stay there) and
# an empty data folder, removed on exit; the tests run off-screen inside it.
# Needs $bin and $top; leaves the folder in $home and changes into it. `fail`
# reports a check that failed and counts it in $failed, which the test's end reads.
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp "$bin" "$home/tarnwick"
cp "$bin-gui" "$home/tarnwick-gui"
cp -R "$top/data/library" "$home/library"
mkdir "$home/data"
cd "$home" || exit 1

failed=0
fail() {
  echo "$*"
  failed=$((failed + 1))
}
