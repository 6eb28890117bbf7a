#!/usr/bin/env bash
# The server fault test with a client and a server that offer nothing
# beyond the nine Send-Init fields (stop-and-wait, normal packets; both keep
# the CRC the fault test asks for): both so, and one so against one at the
# defaults, each way. A short run of each: GETs and batches sent end
# "Completed" with identical files or "Failed" with nothing damaged left.
#
#   server_faults_pairings.sh VARLIN [COUNT] [SEED]
here=$(dirname "$0")
count=${2:-16}
seed=${3:-${FAULT_SEED:-1}}
basic="set transfer window 1, set transfer long-packets 0"
status=0
run() {  # NAME CLIENT-SETUP SERVER-SETUP
  echo "# $1"
  FAULT_CLIENT_SETUP="$2" FAULT_SERVER_SETUP="$3" "$here/server_faults.sh" "$VARLIN" "$count" "$seed" || status=1
}
VARLIN=$1
run "both basic" "$basic" "$basic"
run "client at the defaults, server basic" "" "$basic"
run "client basic, server at the defaults" "$basic" ""
exit $status
