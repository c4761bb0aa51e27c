#!/usr/bin/env bash
# Runs a command and prints, at the end, its wall-clock minutes and the CPU minutes of all the
# processes it started (user and system), whether it succeeded or not: timed.sh LABEL COMMAND...
set -uo pipefail
label=$1
shift
start=$(date +%s.%N)
"$@"
status=$?
end=$(date +%s.%N)
# times prints the shell's own and then its children's user and system time, as 0m1.234s. It
# must run in this shell: a subshell (a pipe or a process substitution) reports its own, zero.
times_file=$(mktemp)
times > "$times_file"
read -r _ _ child_user child_sys < <(tr '\n' ' ' < "$times_file")
rm -f "$times_file"
to_seconds() { awk -v t="$1" 'BEGIN { split(t, a, "m"); sub("s", "", a[2]); print a[1] * 60 + a[2] }'; }
awk -v l="$label" -v s="$start" -v e="$end" -v u="$(to_seconds "$child_user")" \
    -v y="$(to_seconds "$child_sys")" -v st="$status" 'BEGIN {
  printf "%s: %.1f minutes, %.1f CPU-minutes (user %.1f, system %.1f)%s\n", l, (e - s) / 60,
         (u + y) / 60, u / 60, y / 60, (st == 0 ? "" : ", failed")
}'
exit $status
