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

blocks() {
  # shellcheck source=../../bench/results_blocks.sh
  source "$top/bench/results_blocks.sh"
  local f=$scratch/RESULTS.md
  cat >"$f" <<'MD'
# Results

Hand text, with | a | table | row |

<!-- bench/run begin: figures -->
| figure | value | unit |
| old | 1 | s |
<!-- bench/run end: figures -->

## Kept section
<!-- bench/run begin: cluster -->
old cluster
<!-- bench/run end: cluster -->
last hand line, no blank after
MD
  printf '| figure | value | unit |\n| new | 2 | s |\n' | replace_block "$f" figures
  echo "new cluster" | replace_block "$f" cluster
  echo "first network" | replace_block "$f" network
  echo "second network" | replace_block "$f" network
  diff -u - "$f" <<'MD' || fail "replace_block"
# Results

Hand text, with | a | table | row |

<!-- bench/run begin: figures -->
| figure | value | unit |
| new | 2 | s |
<!-- bench/run end: figures -->

## Kept section
<!-- bench/run begin: cluster -->
new cluster
<!-- bench/run end: cluster -->
last hand line, no blank after

<!-- bench/run begin: network -->
second network
<!-- bench/run end: network -->
MD
  [[ $(block_text "$f" figures) == $'| figure | value | unit |\n| new | 2 | s |' ]] || fail "block_text"
  [[ -z $(block_text "$f" absent) ]] || fail "block_text of a missing block"

  remove_block "$f" figures
  remove_block "$f" absent
  diff -u - "$f" <<'MD' || fail "remove_block"
# Results

Hand text, with | a | table | row |

## Kept section
<!-- bench/run begin: cluster -->
new cluster
<!-- bench/run end: cluster -->
last hand line, no blank after

<!-- bench/run begin: network -->
second network
<!-- bench/run end: network -->
MD

  # A begin line without its end would swallow the rest of the file: refused, the file left whole.
  printf 'hand\n<!-- bench/run begin: open -->\nmore hand\n' >"$f"
  cp "$f" "$scratch/unended"
  if echo x | replace_block "$f" open 2>/dev/null; then fail "a block without its end line was replaced"; fi
  cmp -s "$f" "$scratch/unended" || fail "a refused replace changed the file"
  [[ ! -e "$f.new" ]] || fail "a refused replace left $f.new"
}

"$2"
