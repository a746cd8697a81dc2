#!/usr/bin/env bash
# Runs one fuzz target for a few seconds from its seeds; any crash, leak or sanitizer report
# fails the run and leaves the input beside the work folder.
# Usage: run-fuzzer.sh FUZZER SECONDS WORK-FOLDER [-libfuzzer_flag=VALUE ...]
#        [SEED-FOLDER-OR-FILE ...] [--loader-seeds LOADER FIXTURES CORPUS]
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3
shift 3
mkdir -p "$work/corpus" "$work/seeds"
seeds=()
flags=()
while [ $# -gt 0 ]; do
  if [[ "$1" == -*=* ]]; then
    flags+=("$1")
  elif [ "$1" = --loader-seeds ]; then
    # The real loader's replies for the fixtures and, where it exists, the model corpus.
    loader=$2
    shift
    for root in "${@:2}"; do
      [ -d "$root" ] || continue
      n=0
      while IFS= read -r -d '' model; do
        n=$((n + 1))
        # A seed is the message's length (four bytes, little-endian), the message, the mesh data.
        seed="$work/seeds/$(basename "$root")-$n.reply"
        timeout 30 "$loader" "$model" >"$seed.message" 3<>"$seed.bulk" 2>/dev/null || true
        length=$(stat -c %s "$seed.message")
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((length & 255)) $(((length >> 8) & 255)) \
          $(((length >> 16) & 255)) $(((length >> 24) & 255)))" >"$seed"
        cat "$seed.message" "$seed.bulk" >>"$seed"
        rm -f "$seed.message" "$seed.bulk"
      done < <(find "$root" -type f \( -iname '*.stl' -o -iname '*.obj' \) \
                 ! -path '*crashers*' -size -300k -print0)
    done
    seeds+=("$work/seeds")
    break
  elif [ -f "$1" ]; then
    cp "$1" "$work/seeds/"
    seeds+=("$work/seeds")
  else
    seeds+=("$1")
  fi
  shift
done
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "${flags[@]}" corpus "${seeds[@]}"
