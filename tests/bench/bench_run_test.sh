#!/usr/bin/env bash
# Checks of bench/run that need no build and no server, one case per call:
#   bench_run_test.sh SOURCE_DIR options   an unknown or doubled option is refused before anything runs
#   bench_run_test.sh SOURCE_DIR blocks    a run's blocks in a results file leave every other line as it was
set -euo pipefail
top=$1
scratch=$(mktemp -d /tmp/mmb-bench-run-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

options() {
  local before args rc
  before=$(sha256sum "$top/bench/RESULTS.md")
  for args in "--quik" "--quick --typo" "-q" "quick" "--network --cancel" "--hostile --cluster"; do
    # shellcheck disable=SC2086
    rc=0; timeout 20 bash "$top/bench/run" $args >"$scratch/out" 2>"$scratch/err" || rc=$?
    [[ $rc == 2 ]] || fail "bench/run $args: exit $rc, not 2"
    [[ ! -s "$scratch/out" ]] || fail "bench/run $args printed on standard output: $(head -3 "$scratch/out")"
    grep -q -- '--network \[--quick\]' "$scratch/err" || fail "bench/run $args: no usage on standard error"
  done
  grep -q -- 'opção desconhecida: --typo' <(bash "$top/bench/run" --quick --typo 2>&1) ||
    fail "the unknown option is not named"
  [[ $(sha256sum "$top/bench/RESULTS.md") == "$before" ]] || fail "a refused run changed bench/RESULTS.md"
}

# results_doc FIGURES CLUSTER NETWORK: a results file with hand-written lines around the blocks holding
# these texts; "-" leaves that block out.
results_doc() {
  printf '# Results\n\nHand text, with | a | table | row |\n\n'
  [[ $1 == - ]] || printf '<!-- bench/run begin: figures -->\n%s\n<!-- bench/run end: figures -->\n\n' "$1"
  printf '## Kept section\n<!-- bench/run begin: cluster -->\n%s\n<!-- bench/run end: cluster -->\n' "$2"
  echo "last hand line, no blank after"
  [[ $3 == - ]] || printf '\n<!-- bench/run begin: network -->\n%s\n<!-- bench/run end: network -->\n' "$3"
}

blocks() {
  # shellcheck source=../../bench/results_blocks.sh
  source "$top/bench/results_blocks.sh"
  local f=$scratch/RESULTS.md old_table=$'| figure | value | unit |\n| old | 1 | s |'
  local new_table=$'| figure | value | unit |\n| new | 2 | s |'
  results_doc "$old_table" "old cluster" - >"$f"
  replace_block "$f" figures <<<"$new_table"
  echo "new cluster" | replace_block "$f" cluster
  echo "first network" | replace_block "$f" network
  echo "second network" | replace_block "$f" network
  diff -u <(results_doc "$new_table" "new cluster" "second network") "$f" || fail "replace_block"
  [[ $(block_text "$f" figures) == "$new_table" ]] || fail "block_text"
  [[ -z $(block_text "$f" absent) ]] || fail "block_text of a missing block"

  remove_block "$f" figures
  remove_block "$f" absent
  diff -u <(results_doc - "new cluster" "second network") "$f" || fail "remove_block"

  # A begin line without its end would swallow the rest of the file: refused, the file left whole.
  printf 'hand\n<!-- bench/run begin: open -->\nmore hand\n' >"$f"
  cp "$f" "$scratch/unended"
  if echo x | replace_block "$f" open 2>/dev/null; then fail "a block without its end line was replaced"; fi
  cmp -s "$f" "$scratch/unended" || fail "a refused replace changed the file"
  [[ ! -e "$f.new" ]] || fail "a refused replace left $f.new"
}

"$2"
