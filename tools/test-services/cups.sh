#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The print service the printing tests use: a local CUPS scheduler whose default
# printer writes PDF files, plus a queue that refuses every job.
#   cups.sh start    start the scheduler if it is not running, set up both queues,
#                    make the PDF queue the default and wait until it accepts jobs
#   cups.sh status   show the scheduler, the queues and the default printer
#   cups.sh stop     stop the scheduler, if this script started it
# Needs root and the packages cups, cups-client, printer-driver-cups-pdf and
# poppler-utils (tools/dev.sh installs them). Safe to run again at any time.
set -euo pipefail

QUEUE=ChromapanePDF        # the default printer: each job becomes a PDF file
REFUSING=ChromapaneRefusing # a printer that exists but does not accept jobs
# One directory per user; the PDF of job N titled "T" is <dir>/T-job_N.pdf.
PDF_OUT='/var/spool/cups-pdf/${USER}'
CUPS_PDF_CONF=/etc/cups/cups-pdf.conf
PID_FILE=/run/chromapane-cupsd.pid
DEADLINE_SECONDS=60

say() { echo "cups.sh: $*"; }
fail() {
  echo "cups.sh: $*" >&2
  exit 1
}

scheduler_running() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }

# Runs "$@" every half second until it succeeds or the deadline passes.
wait_for() {
  local what="$1"
  shift
  local tries=$((DEADLINE_SECONDS * 2))
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "timed out waiting for $what"
    sleep 0.5
  done
}

check_tools() {
  local tool
  for tool in /usr/sbin/cupsd lpadmin lpstat lpinfo cupsenable cupsaccept cupsreject; do
    command -v "$tool" >/dev/null || fail "$tool is missing; install cups and cups-client"
  done
  [ -x /usr/lib/cups/backend/cups-pdf ] || fail "the cups-pdf backend is missing; install printer-driver-cups-pdf"
  command -v pdftocairo >/dev/null || fail "pdftocairo is missing; install poppler-utils"
  [ "$(id -u)" -eq 0 ] || fail "must run as root to configure the print service"
}

configure_pdf_output() {
  if grep -Fqx "Out $PDF_OUT" "$CUPS_PDF_CONF"; then return; fi
  if grep -q '^Out ' "$CUPS_PDF_CONF"; then
    sed -i "s|^Out .*|Out $PDF_OUT|" "$CUPS_PDF_CONF"
  else
    echo "Out $PDF_OUT" >>"$CUPS_PDF_CONF"
  fi
}

start_scheduler() {
  scheduler_running && return
  mkdir -p /run/cups
  /usr/sbin/cupsd  # forks into the background once it listens
  pgrep -x -o cupsd >"$PID_FILE" || true
  wait_for "the CUPS scheduler" scheduler_running
}

pdf_driver() {
  local driver
  driver="$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF_opt\.ppd/ {print $1; exit}')"
  [ -n "$driver" ] || driver="$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF_noopt\.ppd/ {print $1; exit}')"
  [ -n "$driver" ] || fail "no CUPS-PDF driver found by lpinfo -m"
  echo "$driver"
}

# Creates the queue once; sets its options every time. The pdftocairo renderer
# keeps the text of a job searchable in the PDF; TitlePref=1 names the file after
# the job title.
ensure_queue() {
  local name="$1"
  if ! lpstat -p "$name" >/dev/null 2>&1; then
    lpadmin -p "$name" -v cups-pdf:/ -m "$(pdf_driver)" 2>&1 |
      grep -v "Printer drivers are deprecated" || true
  fi
  lpadmin -p "$name" -o pdftops-renderer-default=pdftocairo -o TitlePref=1 -o Label=2
  cupsenable "$name"
}

default_is_queue() { lpstat -d 2>/dev/null | grep -q "destination: $QUEUE\$"; }
queue_accepts() { lpstat -a "$QUEUE" 2>/dev/null | grep -q "accepting requests"; }

cmd_start() {
  check_tools
  configure_pdf_output
  start_scheduler
  ensure_queue "$QUEUE"
  cupsaccept "$QUEUE"
  ensure_queue "$REFUSING"
  cupsreject -r "refuses jobs for the printing tests" "$REFUSING"
  lpadmin -d "$QUEUE"
  wait_for "$QUEUE to become the default printer" default_is_queue
  wait_for "$QUEUE to accept jobs" queue_accepts
  say "default printer $QUEUE is accepting jobs; PDF files go to $PDF_OUT"
}

cmd_status() {
  lpstat -r || true
  lpstat -d -p -a 2>/dev/null || true
}

cmd_stop() {
  if [ -s "$PID_FILE" ]; then
    local pid
    pid="$(cat "$PID_FILE")"
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      say "stopped cupsd ($pid)"
    fi
    rm -f "$PID_FILE"
  else
    say "cupsd was not started by this script; left alone"
  fi
}

case "${1:-}" in
  start) cmd_start ;;
  status) cmd_status ;;
  stop) cmd_stop ;;
  *)
    echo "usage: $0 start | status | stop" >&2
    exit 2
    ;;
esac
