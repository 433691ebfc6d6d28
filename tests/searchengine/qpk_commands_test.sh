#!/usr/bin/env bash
# qpk index / search / keywords end to end on a packed tree.
# Usage: qpk_commands_test.sh QPK MAKE_TEST_PDF
set -euo pipefail
qpk=$1
make_pdf=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/qpk-search.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/tree/guide"
printf '<html><head><title>Chapter 10</title></head><body>shared running text</body></html>' > "$dir/tree/guide/c10.htm"
printf '<html><head><title>Chapter 2</title></head><body>shared words</body></html>' > "$dir/tree/guide/c2.htm"
printf 'Title:Overview\nLevel:5\nKeywords:Zeta;alpha\n' > "$dir/tree/guide/c2.htm.meta"
# a page document titled only by its own Title property (no xref table: readers rebuild it)
mkdir -p "$dir/tree/docs"
"$make_pdf" --no-xref "$dir/tree/docs/guide.pdf" pdfbodyword "Serial Port Guide"
"$qpk" create -q "$dir/doc.qpk" "$dir/tree"

out=$("$qpk" index --store "$dir/store" "$dir/doc.qpk") || fail "index: $out"
grep -q "indexed in" <<< "$out" || fail "index prints no time: $out"
[[ -f $dir/store/index_db.dat ]] || fail "no marker in the store"

out=$("$qpk" search --store "$dir/store" run)
grep -q $'^Chapter 10\tqvfs:'"$dir"$'/doc.qpk:/guide/c10.htm$' <<< "$out" || fail "stemmed search: $out"
grep -q '^1 hit in ' <<< "$out" || fail "count and time: $out"

out=$("$qpk" search --store "$dir/store" --sort level shared)
[[ $(sed -n 1p <<< "$out") == *"/guide/c2.htm" ]] || fail "level sort: $out"
out=$("$qpk" search --store "$dir/store" --sort title shared)
[[ $(sed -n 1p <<< "$out") == Chapter\ 10* ]] || fail "title sort: $out"
# sorting by relevance gives the engine's own order back
plain=$("$qpk" search --store "$dir/store" shared | sed '$d')
out=$("$qpk" search --store "$dir/store" --sort relevance shared | sed '$d')
[[ -n $out && $out == "$plain" ]] || fail "relevance sort: $out (by relevance: $plain)"

out=$("$qpk" keywords --store "$dir/store")
[[ $out == $'alpha\nChapter 10\nOverview\nSerial Port Guide\nZeta' ]] || fail "keywords: $out"

out=$("$qpk" search --store "$dir/store" pdfbodyword)
[[ $out == $'Serial Port Guide\tqvfs:'"$dir"$'/doc.qpk:/docs/guide.pdf\n1 hit in '* ]] || fail "document title: $out"

out=$("$qpk" search --store "$dir/store" nosuchword)
[[ $out == "0 hits in "* ]] || fail "no hits: $out"

# titles come from the index, not from the pages: they stay after the package is gone
mv "$dir/doc.qpk" "$dir/moved.qpk"
out=$("$qpk" search --store "$dir/store" --sort title shared)
[[ $out == $'Chapter 10\t'*$'\nOverview\t'*$'\n2 hits in '* ]] || fail "titles from the index: $out"
mv "$dir/moved.qpk" "$dir/doc.qpk"

# exclusions alone, and a query over the limits
out=$("$qpk" search --store "$dir/store" --sort title -- -running)
[[ $out == $'Overview\t'*$'\nSerial Port Guide\t'*$'\n2 hits in '* ]] || fail "exclusion alone: $out"
out=$("$qpk" search --store "$dir/store" --sort title NOT running)
[[ $out == $'Overview\t'*$'\nSerial Port Guide\t'*$'\n2 hits in '* ]] || fail "NOT alone: $out"
set +e
err=$("$qpk" search --store "$dir/store" "$(printf 'a* %.0s' {1..20})" 2>&1 > /dev/null); rc=$?
set -e
[[ $rc == 2 && $err == *"too large"* ]] || fail "oversized query: $rc $err"

# a store without an index says so and how to make one
set +e
err=$("$qpk" search --store "$dir/empty-store" anything 2>&1 > /dev/null); rc=$?
set -e
[[ $rc == 1 && $err == *"no search index"*"qpk index"* ]] || fail "no index: $rc $err"

if "$qpk" index --store "$dir/store" "$dir/missing.qpk" 2> /dev/null; then fail "missing package indexed"; fi
[[ ! -e $dir/missing.qpk ]] || fail "indexing created a package"
if "$qpk" search --store "$dir/store" --sort bogus x 2> /dev/null; then fail "bad --sort accepted"; fi
echo ok
