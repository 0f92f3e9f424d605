# shellcheck shell=bash
# The parts of a results file that a run writes, apart from what people write around them: a block is the
# lines from `<!-- bench/run begin: NAME -->` to `<!-- bench/run end: NAME -->`; every other line is kept
# as it is. Sourced by bench/run (and its test); each function takes the file's path first.

# replace_block FILE NAME: the block NAME holds standard input instead of what it held, or is added at the
# end of FILE (after an empty line) when FILE has no such block.
replace_block() {
  local file=$1 name=$2 body
  body=$(cat)
  [[ -f "$file" ]] || : >"$file"
  block_body="$body" awk -v begin="<!-- bench/run begin: $name -->" -v end="<!-- bench/run end: $name -->" '
    function emit() { print begin; if (ENVIRON["block_body"] != "") print ENVIRON["block_body"]; print end }
    $0 == begin { emit(); inside = 1; done = 1; next }
    inside && $0 == end { inside = 0; next }
    !inside { print }
    END {
      if (inside) { print "replace_block: no end line for " begin > "/dev/stderr"; exit 1 }
      if (!done) { if (NR) print ""; emit() }
    }' "$file" >"$file.new" || { rm -f "$file.new"; return 1; }
  mv "$file.new" "$file"
}

# remove_block FILE NAME: the block NAME and its marker lines taken out, with the empty line before it.
remove_block() {
  local file=$1 name=$2
  [[ -f "$file" ]] || return 0
  awk -v begin="<!-- bench/run begin: $name -->" -v end="<!-- bench/run end: $name -->" '
    $0 == begin { inside = 1; blank = 0; next }
    inside { if ($0 == end) inside = 0; next }
    $0 == "" { if (blank) print ""; blank = 1; next }
    { if (blank) print ""; blank = 0; print }
    END { if (blank) print "" }' "$file" >"$file.new" && mv "$file.new" "$file"
}

# block_text FILE NAME: what the block NAME holds now (nothing when FILE has no such block).
block_text() {
  local file=$1 name=$2
  [[ -f "$file" ]] || return 0
  awk -v begin="<!-- bench/run begin: $name -->" -v end="<!-- bench/run end: $name -->" '
    $0 == begin { inside = 1; next }
    inside && $0 == end { inside = 0; next }
    inside { print }' "$file"
}
