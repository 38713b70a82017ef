#!/usr/bin/env bash
# Runs inside one X server and session bus (scripts/in-xvfb dbus-run-session).
# Starts a first instance of $OPALWRIGHT with the arguments before "--then"
# and waits until $QUEUE_LOG holds $WANT_FIRST enqueue lines; when "--then"
# is given, launches a second instance with the arguments after it (it hands
# them to the first one and ends) and waits until the log holds $WANT_TOTAL
# enqueue lines. Then asks the first instance to quit with SIGTERM and exits
# with its status. Prints "second-status=N" and "first-status=N".
set -u

first_args=()
second_args=()
then=0
for a in "$@"; do
  if [ "$then" = 0 ] && [ "$a" = "--then" ]; then
    then=1
  elif [ "$then" = 0 ]; then
    first_args+=("$a")
  else
    second_args+=("$a")
  fi
done

# Waits (up to a minute) for at least $1 enqueue lines while the first
# instance runs.
wait_for_lines() {
  local n
  for _ in $(seq 1 600); do
    n=$(grep -c '^enqueue ' "$QUEUE_LOG" 2>/dev/null)
    [ "${n:-0}" -ge "$1" ] && return 0
    kill -0 "$first" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

"$OPALWRIGHT" "${first_args[@]}" &
first=$!

if ! wait_for_lines "$WANT_FIRST"; then
  echo "the first instance did not queue its launch paths" >&2
  kill -TERM "$first" 2>/dev/null
  wait "$first"
  exit 90
fi

if [ "$then" = 1 ]; then
  "$OPALWRIGHT" "${second_args[@]}"
  echo "second-status=$?"
  wait_for_lines "$WANT_TOTAL" || echo "the forwarded paths were not queued" >&2
fi

kill -TERM "$first"
wait "$first"
status=$?
echo "first-status=$status"
exit "$status"
