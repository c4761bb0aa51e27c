#!/bin/sh
# Builds the libFuzzer harnesses with clang in build/fuzz, makes their seed corpora and runs
# the chosen ones side by side for SECONDS each (default 300): the model readers (stl_binary,
# stl_ascii, tri), whole keyword jobs in process (job) and the probe's commands (probe); all
# five when none is named. Crashes, timeouts and out-of-memory inputs are left in
# build/fuzz/crashes/<harness>/.
#
#   tests/fuzz/run.sh [SECONDS] [STL_DATA_DIR] [HARNESS...]
#
# STL_DATA_DIR: an extra folder of STL files (sample and malformed files) for the seeds; "-"
# for none. A crash is replayed with: build/fuzz/bin/fuzz_<harness> <crash file>.
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-300}
extra=${2:-}
[ "$extra" = "-" ] && extra=
[ $# -gt 2 ] && shift 2 || set --
harnesses=${*:-stl_binary stl_ascii tri job probe}
build=$(pwd)/build/fuzz  # absolute: the harnesses work in folders of their own
cmake -S . -B $build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DTARNWICK_TESTS=OFF -DTARNWICK_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS=-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
targets=
for h in $harnesses; do targets="$targets fuzz_$h"; done
cmake --build $build -j3 --target $targets
shared=${TARNWICK_SHARED_DATA:-$(pwd)/../shared/data/models}
rm -rf $build/corpus
python3 tests/fuzz/make_corpus.py $build/corpus "$shared" $extra
for h in $harnesses; do
    mkdir -p $build/work/$h $build/crashes/$h
    # A job is asked to stop after 3 seconds and must end well within the timeout.
    options="-max_len=8192 -timeout=20"
    [ "$h" = job ] && options="-max_len=16384 -timeout=30 -dict=$build/corpus/job.dict"
    $build/bin/fuzz_$h $build/work/$h $build/corpus/$h $options -rss_limit_mb=2048 \
        -max_total_time="$seconds" -artifact_prefix=$build/crashes/$h/ -print_final_stats=1 &
done
wait
