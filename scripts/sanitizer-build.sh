# Shared by scripts/sanitize.sh and scripts/fuzz.sh (sourced, not run): the sanitizer build both
# make, and the fuzz harnesses both know of.

# Configures the clang build folder $1 under the sanitizers $2 ("address;undefined", "thread"),
# with any further cmake options after them. -O1 keeps the build lean; NDEBUG as in the shipped
# build, so the framework's debug-only code does not change what runs.
configure_sanitizer_build() {
    local folder="$1" sanitizers="$2"
    shift 2
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$folder" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
        -DKORVANE_SANITIZE="$sanitizers" \
        -DKORVANE_BUILD_TOOLS=OFF \
        -DKORVANE_BUILD_BENCH=OFF \
        "$@"
}

# The fuzz harnesses, one a folder of committed corpus (fuzz/corpus/<harness>/), in name order.
fuzz_harnesses() {
    local folder
    for folder in "$root"/fuzz/corpus/*/; do
        basename "$folder"
    done
}
