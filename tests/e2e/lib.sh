# Helpers for end-to-end tests that drive the built program in tmux.
# Each test sources this file with the program's path as $1.

set -u
VARLIN=${1:?path to the varlin binary}
VARLIN=$(readlink -f "$VARLIN")
WORK=$(mktemp -d /tmp/varlin-e2e-XXXXXX)
SOCKET="$WORK/tmux.sock"
failures=0

cleanup() {
  tmux -S "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

tm() { tmux -S "$SOCKET" "$@"; }

# start_session NAME COMMAND: a shell-less 80x25 window running COMMAND in $WORK.
start_session() {
  tm new-session -d -s "$1" -x 80 -y 25 -c "$WORK" "$2"
}

screen_of() { tm capture-pane -t "$1" -p; }

# wait_for NAME TEXT [SECONDS]: until the screen shows TEXT.
wait_for() {
  local name=$1 text=$2 limit=${3:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if screen_of "$name" 2>/dev/null | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: '$text' never showed; the screen was:"
  screen_of "$name" 2>/dev/null | sed 's/^/  | /'
  failures=$((failures + 1))
  return 1
}

# expect_row NAME ROW TEXT: row ROW (0-based) reads exactly TEXT (trailing blanks ignored).
expect_row() {
  local got
  got=$(screen_of "$1" | sed -n "$(($2 + 1))p" | sed 's/[[:space:]]*$//')
  if [ "$got" != "$3" ]; then
    echo "FAIL: row $2 is '$got', expected '$3'"
    failures=$((failures + 1))
  fi
}

# wait_for_shell NAME: until the shell's bare "$" prompt is back on a line.
wait_for_shell() {
  local i
  for ((i = 0; i < 200; i++)); do
    if screen_of "$1" | grep -qx '\$'; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: the shell prompt never came back"
  failures=$((failures + 1))
  return 1
}

# A virtual null-modem cable: a fresh socat pty pair at $WORK/a and $WORK/b.
socat_pid=
start_cable() {
  rm -f "$WORK/a" "$WORK/b"
  socat pty,raw,echo=0,link="$WORK/a" pty,raw,echo=0,link="$WORK/b" &
  socat_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [ -e "$WORK/a" ] && [ -e "$WORK/b" ] && return 0
    sleep 0.05
  done
  echo "FAIL: socat made no pty pair"
  exit 1
}
stop_cable() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null && wait "$socat_pid" 2>/dev/null
  socat_pid=
}

finish() {
  if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
    exit 0
  fi
  echo "0 passed, 1 failed ($failures checks)"
  exit 1
}
