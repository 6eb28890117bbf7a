#!/usr/bin/env bash
# The fault test with a window of 31 and long packets of 9024 on both sides,
# a short run so that every build guards the windowed paths: every transfer
# "Completed" with an identical file or "Failed" with no file left, none
# hanging.
#
#   transfer_faults_window.sh VARLIN [COUNT] [SEED]
FAULT_SETUP="set transfer window 31, set transfer long-packets 9024${FAULT_SETUP:+, $FAULT_SETUP}" \
  exec "$(dirname "$0")/transfer_faults.sh" "$1" "${2:-24}" "${3:-${FAULT_SEED:-1}}"
