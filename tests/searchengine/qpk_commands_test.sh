#!/usr/bin/env bash
# qpk index / search / keywords end to end on a packed tree.
# Usage: qpk_commands_test.sh QPK
set -euo pipefail
qpk=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/qpk-search.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/tree/guide"
printf '<html><head><title>Chapter 10</title></head><body>shared running text</body></html>' > "$dir/tree/guide/c10.htm"
printf '<html><head><title>Chapter 2</title></head><body>shared words</body></html>' > "$dir/tree/guide/c2.htm"
printf 'Title:Overview\nLevel:5\nKeywords:Zeta;alpha\n' > "$dir/tree/guide/c2.htm.meta"
"$qpk" create -q "$dir/doc.qpk" "$dir/tree"

out=$("$qpk" index --store "$dir/store" "$dir/doc.qpk") || fail "index: $out"
grep -q "indexed in" <<< "$out" || fail "index prints no time: $out"
[[ -f $dir/store/index_db.dat ]] || fail "no marker in the store"

out=$("$qpk" search --store "$dir/store" run)
grep -q $'^Chapter 10\t.*doc.qpk\t/guide/c10.htm$' <<< "$out" || fail "stemmed search: $out"
grep -q '^1 hit in ' <<< "$out" || fail "count and time: $out"

out=$("$qpk" search --store "$dir/store" --sort level shared)
[[ $(sed -n 1p <<< "$out") == *"/guide/c2.htm" ]] || fail "level sort: $out"
out=$("$qpk" search --store "$dir/store" --sort title shared)
[[ $(sed -n 1p <<< "$out") == Chapter\ 10* ]] || fail "title sort: $out"

out=$("$qpk" keywords --store "$dir/store")
[[ $out == $'alpha\nChapter 10\nOverview\nZeta' ]] || fail "keywords: $out"

out=$("$qpk" search --store "$dir/store" nosuchword)
[[ $out == "0 hits in "* ]] || fail "no hits: $out"

if "$qpk" index --store "$dir/store" "$dir/missing.qpk" 2> /dev/null; then fail "missing package indexed"; fi
[[ ! -e $dir/missing.qpk ]] || fail "indexing created a package"
if "$qpk" search --store "$dir/store" --sort bogus x 2> /dev/null; then fail "bad --sort accepted"; fi
echo ok
