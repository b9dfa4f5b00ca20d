# `./run web`: builds the browser build and serves it with rotunda-services, which also answers
# the page's time, remote-settings and analytics requests on the same origin.
source "$ROOT/scripts/web/setup.sh"

run_web() {
  local host=127.0.0.1 port=0 build_only=0
  while (($#)); do
    case $1 in
      --build) build_only=1 ;;
      --host) host=${2:?--host needs an address}; shift ;;
      --host=*) host=${1#*=} ;;
      --port) port=${2:?--port needs a number}; shift ;;
      --port=*) port=${1#*=} ;;
      -h | --help)
        echo "usage: ./run web [--build] [--host H] [--port P]"
        echo "  --build    only build, into build-web/ (the page: build-web/dist/index.html)"
        echo "  --host H   listen on H instead of loopback, e.g. 0.0.0.0 for a phone on your network."
        echo "             Risk: anyone who can reach H can then play, read the received records"
        echo "             (GET /events) and send records; the page is plain HTTP, so phones will"
        echo "             not install it or keep its offline copy (browsers allow that on"
        echo "             https or localhost only)."
        echo "  --port P   the HTTP port (default: a free one)"
        return 0 ;;
      *) echo "rotunda: ./run web: unknown option $1 (see ./run web --help)" >&2; return 2 ;;
    esac
    shift
  done
  install_missing
  web_install_missing
  build_preset default
  web_build
  ((build_only)) && { echo "rotunda: the page is in $WEB_BUILD/dist/index.html"; return 0; }

  local db=$WEB_BUILD/services.sqlite log=$WEB_BUILD/rotunda-services.log
  local ready
  ready=$(mktemp -u "${TMPDIR:-/tmp}/rotunda-web-ready.XXXXXX")
  "$ROOT/build/bin/rotunda-services" --port "$port" --host "$host" --db "$db" \
    --remote-settings "$ROOT/data/remote-settings.json" --web-root "$WEB_BUILD/dist" \
    --ready-file "$ready" >"$log" 2>&1 &
  local pid=$!
  trap 'kill -TERM '"$pid"' 2>/dev/null; wait '"$pid"' 2>/dev/null; rm -f '"$ready" EXIT
  # A signal ends the script through exit, so the services stop with it.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s $ready ]] && break
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; echo "rotunda: rotunda-services did not start" >&2; return 1; }
    sleep 0.1
  done
  local url
  url=$(sed -nE 's/.*"http": *"([^"]+)".*/\1/p' "$ready")
  [[ $host == 0.0.0.0 || $host == :: ]] && url=${url/\/\/$host/\/\/$(hostname -I | awk '{print $1}')}
  echo "rotunda: open $url/ in a browser (the bot plays at $url/?bot=1&seed=7); Ctrl-C stops"
  echo "rotunda: records in $db, log in $log"
  [[ $host != 127.* && $host != localhost && $host != ::1 ]] &&
    echo "rotunda: warning: listening on $host, not loopback only: other machines can reach it" >&2
  wait "$pid"
}
