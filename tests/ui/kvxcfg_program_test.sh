#!/usr/bin/env bash
# The built kvxcfg program in real time, offscreen.
#   connect KVXCFG GATEWAY_SIM: kvxcfg connects over a pseudo-terminal to the
#     kvx-gateway-sim program and finishes the initial read.
#   screenshots KVXCFG: kvxcfg connects to its demo gateway and saves a PNG of
#     every tab and dialog, and of the commissioning report's first page.
#   shown KVXCFG: kvxcfg says when its main window has painted, and quits (the
#     start-up figure's probe).
set -euo pipefail
export QT_QPA_PLATFORM=offscreen

mode=$1
kvxcfg=$2
source "$(dirname "$0")/../scripts/program_test_harness.sh"
# The program remembers its port and folders in the user's settings: a run
# here neither takes the user's nor leaves its own.
export XDG_CONFIG_HOME=$work/config

case $mode in
  connect)
    start_gateway_sim sim "$3"
    timeout 120 "$kvxcfg" --port "$sim_port" --autoconnect --quit-after-ready >"$work/log.txt"
    cat "$work/log.txt"
    grep -qx "找到仪表 0:KVX2208" "$work/log.txt"
    grep -qx "参数读取完成" "$work/log.txt"
    ;;
  screenshots)
    timeout 120 "$kvxcfg" --screenshots "$work/shots" >"$work/written.txt"
    cat "$work/written.txt"
    for tab in tab1_basic_settings tab2_configuration tab3_process_variables \
      tab4_gateway_settings dialog_progress dialog_poll_list dialog_about \
      dialog_compare dialog_compare_differences report_page1 dialog_traffic_monitor \
      state_loop_current_fixed state_download_running; do
      file=$work/shots/$tab.png
      [[ $(head -c 4 "$file" | tail -c 3) == PNG ]] || fail "missing or no PNG: $file"
    done
    ;;
  shown)
    [[ $(timeout 60 "$kvxcfg" --quit-when-shown) == shown ]]
    ;;
  *)
    echo "usage: $0 connect KVXCFG GATEWAY_SIM | screenshots KVXCFG | shown KVXCFG"
    exit 2
    ;;
esac
