#!/usr/bin/env bash
# Runs every strategy of the rest cycle on every shared model (and the shipped examples) with one
# build of the host program and keeps each job's tool path, with the lines that change from run
# to run (time, elapsed time and ucid) taken out, and the host's messages, for comparing two builds byte by byte:
#   job_matrix.sh BIN_DIR OUT_DIR [JOBS_IN_PARALLEL]     BIN_DIR holds tarnwick and libtarnwick.so
#   (OUT_DIR/times.txt: each job's wall-clock and CPU seconds)
#   diff -r OUT_A OUT_B
# The models come from $TARNWICK_SHARED_DATA (default ../shared/data/models beside the source tree).
set -euo pipefail
bin=$(realpath "$1")
out=$(realpath -m "$2")
par=${3:-4}
src=$(cd "$(dirname "$0")/.." && pwd)
shared=${TARNWICK_SHARED_DATA:-$src/../shared/data/models}
if [ ! -d "$shared" ]; then
  echo "job_matrix.sh: no model folder $shared (set TARNWICK_SHARED_DATA)" >&2
  exit 2
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# model short name, file, cutter radius, reference radius, clearance plane, side step
models=(
  "mold  mold_cavity_inch.stl      0.0625 0.25 1    0.05"
  "text  lettered_pocket_box.stl   2      5    20   1"
  "plate shapes_on_plate_crlf.stl  0.25   1    10   0.1"
  "canyon canyon_terrain_utm.stl   10     40   1100 5"
  "robot robot_figure_188k.stl     2      5    50   0.5"
)
# strategy name and its keywords
strategies=(
  "pencil|*METHOD 0;*ZCONDITION 0"
  "rest_z0|*METHOD 1;*ZCONDITION 0"
  "rest_z2|*METHOD 1"
  "rest_z3|*METHOD 1;*ZCONDITION 3"
  "parallel|*METHOD 2;*ZCONDITION 0"
  "flow|*METHOD 2;*RFLOW 1;*ZCONDITION 0"
  "cross4|*METHOD 4;*ZCONDITION 0"
  "cross5|*METHOD 5;*ZCONDITION 0"
  "cross6|*METHOD 6;*ZCONDITION 0"
  "bounds|*METHOD 10"
  "zopt1|*METHOD 1;*ZCONDITION 0;*ZOPT_MODE 1"
  "zopt2|*METHOD 1;*ZCONDITION 0;*ZOPT_MODE 2"
  "zopt3|*METHOD 1;*ZCONDITION 0;*ZOPT_MODE 3"
)

list=$work/jobs.txt
: > "$list"
for m in "${models[@]}"; do
  read -r name file r ref clear step <<< "$m"
  [ -f "$shared/$file" ] || { echo "missing $shared/$file" >&2; continue; }
  for s in "${strategies[@]}"; do
    sname=${s%%|*}
    d=$work/$name-$sname
    mkdir -p "$d"
    ln -s "$shared/$file" "$d/part.stl"
    {
      printf '*APPROX      part.stl\n*APT         job.pof\n*FRTYP       1\n*FRRADIUS    %s\n' "$r"
      printf '*REF_FRTYP   1\n*REF_RADIUS  %s\n*SICHEBENE   %s\n*HORIZUSTEL  %s\n' "$ref" "$clear" "$step"
      tr ';' '\n' <<< "${s#*|}"
      echo
    } > "$d/run.CFG"
    echo "$name-$sname cfg" >> "$list"
  done
  for p in default parallel; do
    d=$work/$name-pcf_$p
    mkdir -p "$d"
    ln -s "$shared/$file" "$d/part.stl"
    {
      echo '  polySource            :=  "part.stl"'
      echo "  toolDiameter          :=  $(awk -v r="$r" 'BEGIN { print 2 * r }')"
      echo '  toolType              :=  ballMill'
      echo "  referenceToolDiameter :=  $(awk -v r="$ref" 'BEGIN { print 2 * r }')"
      echo "  clearancePlane        :=  $clear"
      echo '  removeTempFiles       :=  true'
      [ "$p" = parallel ] && echo '  strategy := "parallel"'
    } > "$d/job.pcf"
    echo "$name-pcf_$p pcf" >> "$list"
  done
done
d=$work/example-demo; mkdir -p "$d"; cp "$src"/examples/demo/demo_part.stl "$src"/examples/demo/demo.pcf "$d"/
mv "$d/demo.pcf" "$d/job.pcf"; echo "example-demo pcf" >> "$list"
d=$work/example-pencil; mkdir -p "$d"; cp "$src"/examples/demo/demo_part.stl "$d"/
sed 's/pencil\.pof/job.pof/' "$src"/examples/pencil/pencil.CFG > "$d/run.CFG"; echo "example-pencil cfg" >> "$list"

run_one() {
  local job=$1 kind=$2 d=$work/$1 t0 t1
  cd "$d" || return 1
  t0=$(date +%s.%N)
  if [ "$kind" = cfg ]; then
    /usr/bin/time -f '%U %S' -o cpu.txt "$bin/tarnwick" kvRmat -Srun.CFG > host.out 2> host.err || true
  else
    /usr/bin/time -f '%U %S' -o cpu.txt "$bin/tarnwick" kvRmat -Sjob.pcf > job.pof 2> host.err || true
  fi
  t1=$(date +%s.%N)
  grep -v -E '^[0-9]+: (time|ucid|elapsed)\(' job.pof > "$out/$job.pof" 2>/dev/null || : > "$out/$job.pof"
  # the host's messages without the elapsed-time lines, which change from run to run
  grep -v -E '^(geszeit|tmppathzeit):' host.err > "$out/$job.err" || true
  # wall-clock and CPU (user + system) seconds of the job
  awk -v a="$t0" -v b="$t1" -v j="$job" 'NR == 1 { printf "%s %.2f %.2f\n", j, b - a, $1 + $2 }' cpu.txt >> "$out/times.txt"
}
# $JOB_MATCH (an extended regular expression) keeps only the jobs whose names match it.
if [ -n "${JOB_MATCH:-}" ]; then grep -E "^(${JOB_MATCH})[^ ]* " "$list" > "$list.keep" || true; mv "$list.keep" "$list"; fi
export -f run_one
export work out bin
: > "$out/times.txt"
xargs -r -P "$par" -L 1 bash -c 'run_one "$0" "$1"' < "$list"
sort -o "$out/times.txt" "$out/times.txt"
