#!/usr/bin/env bash
# scripts/with-xvfb.sh hands its command the display of the server it started, whole: a stand-in
# for Xvfb (first on the PATH) announces the display it was given on -displayfd as the real one
# does, at once, or in two pieces with a pause of more than a second between them, as a busy
# machine may deliver it. The command must see exactly that display.
#
# Usage: tests/scripts/with-xvfb-test.sh SCRIPTS_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (xauth is not installed; a failure instead under
# KORVANE_REQUIRE_ALL_TOOLS=1).
set -uo pipefail

scripts="${1:?usage: $0 SCRIPTS_DIR}"

# shellcheck source=scripts/test-skip.sh
source "$scripts/test-skip.sh"

command -v xauth > /dev/null 2>&1 || skip "xauth is not installed (apt-get install xauth)"

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-with-xvfb-test.XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT

# The stand-in: records the display it was given, writes its number to descriptor 3 (all of it, or
# the first digit, a pause of $PAUSE seconds, then the rest) and then stays up as a server would,
# until it is stopped.
mkdir "$work/bin"
cat > "$work/bin/Xvfb" << 'EOF'
#!/usr/bin/env bash
number="${1#:}"
echo "$number" > "$WORK/given"
if [ "$PAUSE" = 0 ]; then
    printf '%s\n' "$number" >&3
else
    printf '%s' "${number:0:1}" >&3
    sleep "$PAUSE"
    printf '%s\n' "${number:1}" >&3
fi
exec 3>&-
exec sleep 120
EOF
chmod +x "$work/bin/Xvfb"

failures=0
# Each row: what it is, and the pause inside the number.
while IFS='|' read -r what pause; do
    rm -f "$work/given"
    # shellcheck disable=SC2016 # the command's shell expands it
    seen="$(WORK="$work" PAUSE="$pause" PATH="$work/bin:$PATH" "$scripts/with-xvfb.sh" sh -c 'echo "$DISPLAY"' 2>&1)"
    status=$?
    given="$(cat "$work/given" 2> /dev/null)"
    if [ "$status" -ne 0 ] || [ -z "$given" ] || [ "$seen" != ":$given" ]; then
        echo "FAILED: $what: the command saw DISPLAY=\"$seen\" (exit status $status); the server was given :$given"
        failures=$((failures + 1))
    else
        echo "ok: $what: $seen"
    fi
done << 'EOF'
the number written at once|0
the number written in two pieces, 1.5 s apart|1.5
EOF

[ "$failures" -eq 0 ] || exit 1
echo "PASSED"
