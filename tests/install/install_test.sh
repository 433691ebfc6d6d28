#!/usr/bin/env bash
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/qvx-install.XXXXXX")
trap 'chmod -R u+w "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
prefix=$dir/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$dir/install.log" 2>&1 || fail "install: $(tail -5 "$dir/install.log")"
bin=$prefix/bin

# the program directory: programs, libraries, packages, program files
for f in Orkan-VX qpk qvx-send qvfs-get listwin libQVX_FS.so libqvx_se.so libqvx_se_pdf.so liblinkbridge.so \
         vx.qpk vx-en.qpk klt.qpk Qbench.qpk tips.txt tips.zh_CN.txt tips.zh_TW.txt Vista.qss Dark.qss installed; do
  [[ -f $bin/$f ]] || fail "$f missing from the program directory"
done
for f in Orkan-VX qpk qvx-send; do [[ -x $bin/$f ]] || fail "$f is not executable"; done
for f in qpk_tests sample.qpk qpk.list index_db.dat; do
  [[ ! -e $bin/$f ]] || fail "$f does not belong in an installed program directory"
done
for code in en ch; do [[ -f $prefix/Language/$code/QVX.xml ]] || fail "Language/$code/QVX.xml missing"; done

# libraries beside the programs, found through RUNPATH $ORIGIN
readelf -d "$bin/Orkan-VX" | grep -q 'R.*PATH.*\[\$ORIGIN\]' || fail "Orkan-VX has no RUNPATH \$ORIGIN"
ldd "$bin/Orkan-VX" | grep -q "libQVX_FS.so => $bin/libQVX_FS.so" || fail "Orkan-VX does not find its libraries: $(ldd "$bin/Orkan-VX" | grep -i qvx)"
"$bin/qpk" ls "$bin/vx.qpk" /Orkan-VX > /dev/null || fail "the installed qpk cannot read the installed manual"
"$bin/qvx-send" --help | grep -q "^usage: qvx-send" || fail "the installed qvx-send does not run"

# desktop integration below the prefix (an /opt prefix puts it in /usr/share)
share=$prefix/share
desktop=$share/applications/orkan-vx.desktop
[[ -f $desktop ]] || fail "no .desktop file"
grep -qx "Exec=$bin/Orkan-VX %u" "$desktop" || fail "Exec line: $(grep Exec= "$desktop")"
grep -qx 'MimeType=x-scheme-handler/qvfs;' "$desktop" || fail "not the handler of qvfs: links"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
for size in 16 32 48 64 128 256; do
  f=$share/icons/hicolor/${size}x$size/apps/orkan-vx.png
  [[ $(head -c 8 "$f" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "icon $size missing"
done
[[ -f $share/icons/hicolor/scalable/apps/orkan-vx.svg ]] || fail "scalable icon missing"
grep -q '<launchable type="desktop-id">orkan-vx.desktop</launchable>' "$share/metainfo/org.orkanvx.OrkanVX.metainfo.xml" \
  || fail "metainfo"
[[ -f $share/doc/orkan-vx/copyright ]] || fail "copyright"
for page in orkan-vx qpk qvx-send; do [[ -f $share/man/man1/$page.1.gz ]] || fail "manual page $page"; done
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$share/metainfo/org.orkanvx.OrkanVX.metainfo.xml" > /dev/null || fail "appstreamcli validate"
fi

# one headless start of the installed viewer at a "qvfs:" link, as the
# desktop starts it: its program directory stays as installed
export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data QVX_RUNTIME_DIR=$dir/runtime
mkdir -p "$XDG_CONFIG_HOME" "$QVX_RUNTIME_DIR" && chmod 700 "$QVX_RUNTIME_DIR"
(cd "$bin" && find . | sort) > "$dir/before"
(cd "$dir" && QVX_SCREENSHOT=$dir/shot.png timeout 90 "$bin/Orkan-VX" "qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm" \
   > "$dir/run.log" 2>&1 < /dev/null) || fail "the installed viewer: status $? $(tail -3 "$dir/run.log")"
[[ -s $dir/shot.png ]] || fail "the installed viewer showed nothing"
(cd "$bin" && find . | sort) > "$dir/after"
cmp -s "$dir/before" "$dir/after" || fail "the viewer wrote into its program directory: $(diff "$dir/before" "$dir/after" | tail -3)"
echo ok
