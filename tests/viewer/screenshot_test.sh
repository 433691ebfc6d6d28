#!/usr/bin/env bash
# The viewer's picture of itself (QVX_SCREENSHOT): a relative name is taken
# from the directory the viewer was started in, not its program directory,
# and a picture that cannot be written ends the viewer with a message and a
# non-zero status.
# Usage: screenshot_test.sh ORKAN_VX
set -euo pipefail
viewer=$1
bin=$(dirname "$viewer")
dir=$(mktemp -d "${TMPDIR:-/tmp}/qvx-shot.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data QVX_RUNTIME_DIR=$dir/runtime
mkdir -p "$dir/start/taken" "$XDG_CONFIG_HOME" "$QVX_RUNTIME_DIR"
chmod 700 "$QVX_RUNTIME_DIR"

# The viewer quits once the home page has loaded; a viewer that never does
# is stopped after a minute.
shoot() { (cd "$dir/start" && QVX_SCREENSHOT=$1 timeout 60 "$viewer" > "$dir/out" 2>&1 < /dev/null); }

shoot shot.png || fail "relative name: status $? $(tail -3 "$dir/out")"
[[ $(head -c 8 "$dir/start/shot.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] \
  || fail "no PNG picture in the start directory"
[[ ! -e $bin/shot.png ]] || { rm -f "$bin/shot.png"; fail "picture written into the program directory"; }

# A folder that does not exist, and a name that is a folder: status 1 and
# the reason, and the folder is left alone.
for name in missing/shot.png taken; do
  status=0
  shoot "$name" || status=$?
  [[ $status == 1 ]] || fail "$name: status $status, expected 1"
  grep -q "cannot write the picture to $dir/start/$name" "$dir/out" || fail "$name: no message: $(tail -3 "$dir/out")"
done
[[ -d $dir/start/taken && -z $(ls -A "$dir/start/taken") ]] || fail "the folder named as the picture was changed"
[[ ! -e $dir/start/missing ]] || fail "a folder was made for the picture"
echo ok
