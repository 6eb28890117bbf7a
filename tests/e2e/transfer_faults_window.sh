#!/usr/bin/env bash
# The fault test with a window of 31 on both sides, with normal packets and
# with long packets of 9024 (the defaults), a short run of each so that
# every build guards the windowed paths: every transfer "Completed" with an
# identical file or "Failed" with no file left, none hanging.
#
#   transfer_faults_window.sh VARLIN [COUNT] [SEED]
here=$(dirname "$0")
count=${2:-24}
seed=${3:-${FAULT_SEED:-1}}
status=0
for setup in "set transfer window 31, set transfer long-packets 0" "set transfer window 31, set transfer long-packets 9024"; do
  echo "# $setup"
  FAULT_SETUP="$setup${FAULT_SETUP:+, $FAULT_SETUP}" "$here/transfer_faults.sh" "$1" "$count" "$seed" || status=1
done
exit $status
