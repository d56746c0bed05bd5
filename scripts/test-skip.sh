# Sourced by the test scripts that need tools a machine may lack.
#
# skip MESSAGE: the script cannot run here. It exits with 77, which ctest counts as skipped; but
# when the run requires every tool (KORVANE_REQUIRE_ALL_TOOLS=1, as scripts/test.sh sets after
# installing them all), a missing tool is a broken install and the script fails with 1 instead.
skip() {
    if [ "${KORVANE_REQUIRE_ALL_TOOLS:-}" = 1 ]; then
        echo "FAILED: $* (KORVANE_REQUIRE_ALL_TOOLS=1: this run requires every tool)"
        exit 1
    fi
    echo "SKIPPED: $*"
    exit 77
}

# skip_here MESSAGE: what the script needs is something this machine withholds, not a tool (a
# sandbox that refuses the namespace or the mount a test runs in): no install can mend that, so
# the script is skipped (77) whatever the run requires.
skip_here() {
    echo "SKIPPED: $*"
    exit 77
}
