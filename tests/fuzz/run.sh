#!/bin/sh
# Builds the libFuzzer harnesses of the model readers with clang in build/fuzz, makes their
# seed corpora and runs each for SECONDS (default 300): binary STL, ASCII STL and binary
# triangle files. Crashes are left in build/fuzz/crashes/<format>/.
#
#   tests/fuzz/run.sh [SECONDS] [STL_DATA_DIR]
#
# STL_DATA_DIR: an extra folder of STL files (sample and malformed files) for the seeds.
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-300}
extra=${2:-}
build=build/fuzz
cmake -S . -B $build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DTARNWICK_TESTS=OFF -DTARNWICK_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS=-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake --build $build -j3 --target fuzz_stl_binary fuzz_stl_ascii fuzz_tri
shared=${TARNWICK_SHARED_DATA:-$(pwd)/../shared/data/models}
rm -rf $build/corpus
python3 tests/fuzz/make_corpus.py $build/corpus "$shared" $extra
for format in stl_binary stl_ascii tri; do
    mkdir -p $build/work/$format $build/crashes/$format
    $build/bin/fuzz_$format $build/work/$format $build/corpus/$format \
        -max_total_time="$seconds" -max_len=8192 -timeout=20 \
        -artifact_prefix=$build/crashes/$format/ -print_final_stats=1 &
done
wait
