#!/usr/bin/env python3
"""How rotunda-services answers ordinary requests while slow clients hold connections open.

Starts build/bin/rotunda-services on a free loopback port (or uses --url), opens SLOW connections
that each send a request line and then one header line a second without ever ending the head,
and meanwhile sends GET /time.php requests one after another, each given --timeout seconds.
Prints one JSON line: the requests sent and answered, and their answer times.

  scripts/services-slow-clients.py --slow 40 --seconds 20
  scripts/services-slow-clients.py --slow 400 --seconds 20 --url http://127.0.0.1:8080
  scripts/services-slow-clients.py --slow 40 --tls     (the HTTPS port, with build/local-ca)
"""
import argparse
import json
import os
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_services(folder, tls):
    ready = os.path.join(folder, "ready.json")
    program = os.path.join(ROOT, "build", "bin", "rotunda-services")
    command = [program, "--port", "0", "--db", os.path.join(folder, "services.sqlite"),
               "--ready-file", ready]
    if tls:
        ca = os.path.join(ROOT, "build", "local-ca")
        command += ["--tls-port", "0", "--cert", os.path.join(ca, "server.pem"),
                    "--key", os.path.join(ca, "server.key")]
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        if os.path.exists(ready):
            with open(ready) as f:
                return process, json.load(f)["https" if tls else "http"]
        time.sleep(0.01)
    process.kill()
    sys.exit("rotunda-services did not start")


def drip(host, port, context, stop, opened):
    """One slow client: reconnects whenever the server drops it, until stop is set."""
    while not stop.is_set():
        try:
            raw = socket.create_connection((host, port), timeout=5)
            with (context.wrap_socket(raw, server_hostname=host) if context else raw) as s:
                opened.append(1)
                s.sendall(b"GET /time.php HTTP/1.1\r\nHost: x\r\n")
                n = 0
                while not stop.is_set():
                    s.sendall(b"X-Slow-%d: a\r\n" % n)
                    n += 1
                    stop.wait(1.0)
        except OSError:
            stop.wait(0.1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--slow", type=int, default=40, help="slow connections held open")
    parser.add_argument("--seconds", type=float, default=20, help="how long to send requests")
    parser.add_argument("--timeout", type=float, default=5, help="seconds each request is given")
    parser.add_argument("--url", help="a running server (default: start build/bin/rotunda-services)")
    parser.add_argument("--tls", action="store_true",
                        help="the HTTPS port, trusting build/local-ca (scripts/make-local-ca.sh)")
    args = parser.parse_args()

    context = None
    if args.tls:
        subprocess.run([os.path.join(ROOT, "scripts", "make-local-ca.sh")], check=True,
                       stdout=subprocess.DEVNULL)
        context = ssl.create_default_context(
            cafile=os.path.join(ROOT, "build", "local-ca", "ca.pem"))
    folder = tempfile.mkdtemp(prefix="slow-clients-")
    process = None
    url = args.url
    if not url:
        process, url = start_services(folder, args.tls)
    host, port = url.split("//")[1].split(":")
    port = int(port)

    stop = threading.Event()
    opened = []
    threads = [threading.Thread(target=drip, args=(host, port, context, stop, opened), daemon=True)
               for _ in range(args.slow)]
    for t in threads:
        t.start()
    time.sleep(2)  # let the slow clients take their connections

    times, sent = [], 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        sent += 1
        start = time.monotonic()
        try:
            with urllib.request.urlopen(url + "/time.php", timeout=args.timeout,
                                        context=context) as reply:
                reply.read()
            times.append(time.monotonic() - start)
        except OSError:
            pass
        time.sleep(0.05)
    stop.set()
    if process:
        process.terminate()
        process.wait()

    result = {"tls": args.tls, "slow": args.slow, "slowConnectionsOpened": len(opened), "sent": sent,
              "answered": len(times), "timeoutSeconds": args.timeout}
    if times:
        times.sort()
        result["medianSeconds"] = round(statistics.median(times), 4)
        result["maxSeconds"] = round(times[-1], 4)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
