#!/usr/bin/env bash
# scripts/with-own-shm.sh mounts its tmpfs only where it cannot cover the machine's own /dev/shm,
# and where a sandbox lets it make namespaces but not mount, the command still runs and the JACK
# server declines to start, saying why:
#   - its inner step (--inside) run directly, as a user might under sudo, refuses and mounts
#     nothing; so does the same step as the first process of a PID namespace that shares its
#     parent's mounts;
#   - run as meant, the command sees a tmpfs of its own on /dev/shm;
#   - run where mounts are refused (korvane-without-mounts), the command runs with the machine's
#     /dev/shm and scripts/jack-server.sh skips, naming the refused mount.
# The refusals are tried only inside a mount namespace of this test's own, so a script that did
# mount would cover a throwaway copy of /dev/shm, never the machine's; and the machine's mount
# table must read the same at the end as at the start.
#
# Usage: tests/scripts/with-own-shm-test.sh SCRIPTS_DIR WITHOUT_MOUNTS
# Exit status: 0 passed, 1 failed, 77 skipped: unshare or the JACK tools are not installed (a
# failure instead under KORVANE_REQUIRE_ALL_TOOLS=1), or no mount namespace can be made here.
set -uo pipefail

scripts="${1:?usage: $0 SCRIPTS_DIR WITHOUT_MOUNTS}"
without_mounts="${2:?usage: $0 SCRIPTS_DIR WITHOUT_MOUNTS}"
script="$scripts/with-own-shm.sh"

# shellcheck source=scripts/test-skip.sh
source "$scripts/test-skip.sh"

for tool in unshare jackd jack_wait jack_lsp; do
    command -v "$tool" > /dev/null 2>&1 || skip "$tool is not installed (apt-get install util-linux jackd2)"
done

# The mounts on and under /dev/shm, as this process's mount namespace has them.
shm_mounts() { awk '$5 == "/dev/shm" || index($5, "/dev/shm/") == 1' /proc/self/mountinfo; }
export -f shm_mounts

# A mount namespace of the test's own, where nothing mounted reaches the machine.
throwaway=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || throwaway=(unshare --user --map-root-user --mount --propagation private)
why="$("${throwaway[@]}" true 2>&1)" || skip_here "no mount namespace can be made here to try the script in (${throwaway[*]}): $why"

machine_before="$(shm_mounts)"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The inner step called in the ways the script must refuse, each in a throwaway namespace: it must
# exit failing, say why, and leave the mounts on /dev/shm as they were.
while IFS='|' read -r what launcher; do
    # shellcheck disable=SC2016 # expanded by the inner shell
    outcome="$("${throwaway[@]}" bash -c '
        before="$(shm_mounts)"
        $2 "$1" --inside true 2>&1
        status=$?
        [ "$before" = "$(shm_mounts)" ] && mounts=unchanged || mounts=changed
        echo "status=$status mounts=$mounts"' bash "$script" "$launcher" < /dev/null 2>&1)"
    if [[ "$outcome" != *"status=0 "* && "$outcome" == *"mounts=unchanged"* && "$outcome" == *"--inside runs only as the first process"* ]]; then
        echo "ok: $what: refused"
    else
        fail "$what: not refused as it should be, or /dev/shm changed: $outcome"
    fi
done << 'EOF'
called directly|
as the first process of a PID namespace that shares its parent's mounts|unshare --pid --fork
EOF

# Run as meant: a tmpfs of its own, which the command recognises as its own.
# shellcheck disable=SC2016 # expanded by the command's shell
outcome="$("$script" sh -c '
    [ "$KORVANE_OWN_SHM" = "$(readlink /proc/self/ns/mnt)" ] && echo own-namespace
    awk '\''$5 == "/dev/shm" && $0 ~ / - tmpfs korvane-shm /'\'' /proc/self/mountinfo' 2>&1)"
if [[ "$outcome" == *own-namespace* && "$outcome" == *korvane-shm* ]]; then
    echo "ok: run as meant: a tmpfs of its own on /dev/shm"
else
    fail "run as meant: the command has no tmpfs of its own on /dev/shm: $outcome"
fi

# Where namespaces can be made but no mount: the command runs all the same, and the JACK server
# declines, naming the refused mount, as a skip even where every tool is required (no install
# mends a sandbox).
# shellcheck disable=SC2016 # expanded by the command's shell
outcome="$("$without_mounts" "$script" sh -c '
    echo "ran with KORVANE_OWN_SHM=$KORVANE_OWN_SHM"
    "$1" wait
    echo "jack-server.sh: $?"' sh "$scripts/jack-server.sh" 2>&1)"
status=$?
if [ "$status" -eq 77 ] && [[ "$outcome" == *SKIPPED:* ]]; then
    skip_here "korvane-without-mounts cannot refuse mounts here: $outcome"
fi
if [[ "$outcome" == *"ran with KORVANE_OWN_SHM=none"* && "$outcome" == *"jack-server.sh: 77"* \
      && "$outcome" =~ SKIPPED:\ no\ /dev/shm\ of\ its\ own[^$'\n']*cannot\ mount\ a\ tmpfs\ on\ /dev/shm ]]; then
    echo "ok: mounts refused: the command ran and the JACK server skipped, saying why"
else
    fail "mounts refused: the command did not run, or the JACK server did not skip naming the refused mount: $outcome"
fi

[ "$(shm_mounts)" = "$machine_before" ] || fail "the machine's mounts on /dev/shm changed: before
$machine_before
after
$(shm_mounts)"

[ "$failures" -eq 0 ] || exit 1
echo "PASSED"
