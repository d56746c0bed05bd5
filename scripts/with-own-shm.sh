#!/usr/bin/env bash
# Runs a command with a /dev/shm of its own, empty at the start and gone at the end, for the tests
# that run JACK servers and clients.
#
# JACK keeps what its servers and clients share in /dev/shm: the sockets, the registry of servers
# (jack-shm-registry, which holds at most eight) and the metadata environment of each user
# (jack_db-<uid>). A server killed at the wrong moment leaves them behind, and from then on every
# JACK server of that user fails to start ("unable to join the environment", "Too many servers
# already active"), in every later run. Here nothing from earlier runs, nor from anyone else's
# JACK, is seen, and nothing is left behind.
#
# The command also runs in a process namespace of its own: when it ends, or this script is
# killed, every process it started ends with it (a JACK server, an app). An X server must not run
# inside (X servers check each other's display locks by process id): start it first, with
# scripts/with-xvfb.sh with-own-shm.sh COMMAND.
#
# Needs root, or user namespaces (unshare --user) for others, and a tmpfs mounted in them. Where
# either is refused (no namespaces, or a sandbox that makes them but forbids mounts), the command
# runs as it is, with the machine's /dev/shm: scripts/jack-server.sh then declines to start a
# server (the tests that need one skip, saying why: KORVANE_OWN_SHM_REFUSED holds the refusal).
#
# Everything inside talks only to a server started inside (scripts/jack-server.sh); no client
# starts a server by itself.
#
# Usage: scripts/with-own-shm.sh COMMAND [ARGS...]
# Exit status: the command's. (--inside is this script's own step in the namespace it made; run
# any other way it refuses, since its mount would cover the machine's own /dev/shm.)
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

# The namespace a /dev/shm of our own was mounted in, as /proc names it; "none" where it could
# not be made. Only a process in that very namespace counts as inside.
this_namespace() { readlink /proc/self/ns/mnt; }

export JACK_DEFAULT_SERVER=korvane-test
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

# Whether this shell is the first process of a PID namespace with a mount namespace of its own,
# as `unshare --pid --fork --mount-proc` makes them. Its process id is 1 only as the first process
# of a PID namespace; and the /proc it sees gives it the id 1 too only when that /proc was mounted
# for its namespace, which unshare does only in a new mount namespace (--mount-proc implies
# --mount). Run directly, say under sudo, the id is not 1; as the first process of a PID namespace
# that shares the machine's mounts, /proc still shows the machine's processes, where the id is
# not 1 either. (The /proc entries of the machine's first process cannot tell: they may be closed
# even to root, as in a container.) The `read` is the shell's own, so /proc/self is this shell.
first_in_own_namespace() {
    local pid_in_proc
    [ "$$" -eq 1 ] && read -r pid_in_proc _ < /proc/self/stat && [ "$pid_in_proc" -eq 1 ]
}

if [ "${1:-}" = --inside ]; then
    shift
    if ! first_in_own_namespace; then
        echo "FAILED: $0 --inside runs only as the first process of the namespaces that $0 makes itself" \
             "(the mount would cover the machine's own /dev/shm); run $0 COMMAND" >&2
        exit 1
    fi
    if ! error="$(mount -t tmpfs -o mode=1777,size=256m korvane-shm /dev/shm 2>&1)"; then
        echo "FAILED: cannot mount a tmpfs on /dev/shm (${error%%$'\n'*})" >&2
        exit 1
    fi
    KORVANE_OWN_SHM="$(this_namespace)"
    export KORVANE_OWN_SHM
    # This shell is the namespace's first process: it stays, so that the command's orphans are
    # reaped, and everything else in the namespace ends when it does.
    "$@"
    exit $?
fi

# Already inside one: nothing more to do.
if [ -n "${KORVANE_OWN_SHM:-}" ] && [ "$KORVANE_OWN_SHM" = "$(this_namespace)" ]; then
    exec "$@"
fi

namespaces=(--mount --propagation private --pid --fork --kill-child --mount-proc)
[ "$(id -u)" -eq 0 ] || namespaces=(--user --map-root-user "${namespaces[@]}")

# A trial run makes the namespaces and mounts the tmpfs in them, as the command's run will: a
# sandbox may allow the one and refuse the other.
if ! command -v unshare > /dev/null 2>&1; then
    refused="unshare is not installed (apt-get install util-linux)"
elif refused="$(unshare "${namespaces[@]}" "$0" --inside true 2>&1)"; then
    exec unshare "${namespaces[@]}" "$0" --inside "$@"
else
    refused="$(echo "${refused:-unshare failed}" | sed 's/^FAILED: //' | paste -s -d ';' | sed 's/;/; /g')"
    refused="needs root or user namespaces, and a tmpfs mounted in them: $refused"
fi

echo "with-own-shm: no /dev/shm of its own here ($refused): running with the machine's /dev/shm" >&2
export KORVANE_OWN_SHM=none KORVANE_OWN_SHM_REFUSED="$refused"
exec "$@"
