# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the Windows build under Wine.
#
# wine_prefix_start WORK_DIR: the Wine prefix WORK_DIR/wineprefix (32-bit,
# made on first use), exported for every wine command after it, and one
# server for all of them, stopped again when the calling script ends (it
# sets the EXIT trap); none of Wine's processes holds the script's output
# open.
wine_prefix_start() {
  local work=$1
  export WINEPREFIX="$work/wineprefix" WINEARCH=win32 WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  trap wine_prefix_stop EXIT
  if ! wineserver -p </dev/null >/dev/null 2>&1; then
    echo "a Wine server already runs for $WINEPREFIX: the runs use it"
  fi
  if [ ! -e "$WINEPREFIX/.torqway-ready" ]; then
    echo "creating the Wine prefix $WINEPREFIX"
    # No .NET or HTML engine is needed, and none is installed.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >"$work/wineboot.log" 2>&1
    # No display: the null graphics driver spares every process the probe.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
      </dev/null >>"$work/wineboot.log" 2>&1
    touch "$WINEPREFIX/.torqway-ready"
  fi
  # What Wine does once, before any run: the first process of a server
  # session starts Wine's own services, which would inherit its output (let
  # that be a process whose output is no run's), and the first command
  # processor and console of a prefix set up what every later one finds.
  wine cmd /c exit 0 </dev/null >>"$work/wineboot.log" 2>&1
}

wine_prefix_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
