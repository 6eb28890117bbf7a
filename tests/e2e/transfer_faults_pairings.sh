#!/usr/bin/env bash
# The fault test with sides that offer nothing beyond the nine Send-Init
# fields (stop-and-wait, normal packets; both keep the CRC the fault test
# asks for): both so, and one so against one at the defaults, each way. A
# short run of each: every transfer "Completed" with an identical file or
# "Failed" with no file left, none hanging.
#
#   transfer_faults_pairings.sh VARLIN [COUNT] [SEED]
here=$(dirname "$0")
count=${2:-24}
seed=${3:-${FAULT_SEED:-1}}
basic="set transfer window 1, set transfer long-packets 0"
status=0
run() {  # NAME SENDER-SETUP RECEIVER-SETUP
  echo "# $1"
  FAULT_SENDER_SETUP="$2" FAULT_RECEIVER_SETUP="$3" "$here/transfer_faults.sh" "$VARLIN" "$count" "$seed" || status=1
}
VARLIN=$1
run "both basic" "$basic" "$basic"
run "defaults to basic" "" "$basic"
run "basic to defaults" "$basic" ""
exit $status
