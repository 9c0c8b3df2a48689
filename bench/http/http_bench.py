#!/usr/bin/python3
"""Times tovrasend against curl -F posting to the same local receiving server.

  http_bench.py --tovrasend PATH [--runs N] [--big-mb 200] [--huge-mb 900]
                [--workdir DIR]

(a) one shot: a 50 KB JPEG and a small point.txt in one request of each client;
(b) one big file; (c) the peak resident size of tovrasend sending a huge file
(below the 999,999,999 bytes the magic numbers can describe). Runs are
paired (ours, then curl's, against the same server state); each case prints
the minimum and the median of both clients and the ratio of the medians.
The files and the server's copy live on a disk file system, never tmpfs,
so that both clients read from and the server writes to a real disk.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ftp"))
from ftp_bench import make_file, run  # noqa: E402  the timing of one run, shared

# No proxy of the environment between the two local processes (curl is told
# so by --noproxy).
OURS_ENV = {name: value for name, value in os.environ.items()
            if name not in ("http_proxy", "HTTP_PROXY")}

RECEIVER = os.path.join(HERE, "..", "..", "tests", "support", "http", "receiving_httpd.py")


def file_system_type(path):
    """The type of the file system that holds path, from /proc/mounts."""
    path = os.path.realpath(path)
    best, kind = "", "unknown"
    with open("/proc/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[1]
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) >= len(best):
                best, kind = point, fields[2]
    return kind


def start_server(store):
    server = subprocess.Popen([sys.executable, RECEIVER, store, "--store-only"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if not line.startswith("PORT "):
        raise SystemExit("the receiving server did not start")
    return server, int(line.split()[1])


def paired(ours, theirs, runs):
    ours_times, curl_times = [], []
    for _ in range(runs):
        ours_times.append(run(ours, OURS_ENV)[0])
        curl_times.append(run(theirs)[0])
    return ours_times, curl_times


def summary(label, ours_times, curl_times):
    o_min, o_med = min(ours_times), statistics.median(ours_times)
    c_min, c_med = min(curl_times), statistics.median(curl_times)
    print("%s: tovrasend min %.3f s median %.3f s; curl min %.3f s median %.3f s; "
          "ratio of medians %.2fx" % (label, o_min, o_med, c_min, c_med, o_med / c_med))
    return o_med, c_med


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tovrasend", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--big-mb", type=int, default=200)
    parser.add_argument("--huge-mb", type=int, default=900)
    parser.add_argument("--workdir", default="/var/tmp")
    args = parser.parse_args()
    curl = shutil.which("curl")
    if not curl:
        raise SystemExit("curl is needed as the peer")
    if args.huge_mb * 1024 * 1024 > 999_000_000:
        raise SystemExit("--huge-mb must stay below the nine-digit limit (at most 952)")
    if file_system_type(args.workdir) == "tmpfs":
        raise SystemExit("%s is tmpfs; give --workdir on a disk" % args.workdir)

    work = tempfile.mkdtemp(prefix="httpbench-", dir=args.workdir)
    store = os.path.join(work, "store")
    local = os.path.join(work, "local")
    os.makedirs(store)
    os.makedirs(local)
    server, port = start_server(store)
    url = "http://127.0.0.1:%d/upload.cgi" % port
    try:
        # What the station sends after every shot: the picture and its point file.
        jpeg, point = (os.path.join(local, name) for name in ("l1.jpg", "point.txt"))
        make_file(jpeg, 50 * 1024)
        with open(point, "wb") as out:
            out.write(b"camera\r\n2026/12/12  08:05:00\r\n")

        def ours(*files):
            return [args.tovrasend, url] + list(files)

        def theirs(*files):
            fields = []
            for number, path in enumerate(files, start=1):
                fields += ["-F", "xfile%03d=@%s" % (number, path)]
            # "Expect:" keeps curl from waiting a second for a 100 Continue
            # that an HTTP/1.0 server never sends.
            return [curl, "-s", "--noproxy", "*", "-H", "Expect:", "-o", "/dev/null"] + fields + [url]

        a_ours, a_curl = summary("(a) one shot 50 KB JPEG + point.txt",
                                 *paired(ours(jpeg, point), theirs(jpeg, point), args.runs))
        print("    goal: tovrasend <= 1.0x curl's wall time: %s"
              % ("met" if a_ours <= a_curl else "NOT met"))

        big = os.path.join(local, "big.bin")
        big_bytes = args.big_mb * 1024 * 1024
        make_file(big, big_bytes)
        b_ours, b_curl = summary("(b) %d MB file" % args.big_mb,
                                 *paired(ours(big), theirs(big), 3))
        ratio = (big_bytes / b_ours) / (big_bytes / b_curl)
        print("    throughput tovrasend %.1f MB/s, curl %.1f MB/s, ratio %.2fx "
              "(goal >= 0.9x: %s)" % (big_bytes / b_ours / 1e6, big_bytes / b_curl / 1e6, ratio,
                                     "met" if ratio >= 0.9 else "NOT met"))
        os.remove(big)

        huge = os.path.join(local, "huge.bin")
        make_file(huge, args.huge_mb * 1024 * 1024)
        _, ours_rss = run(ours(huge), OURS_ENV)
        _, curl_rss = run(theirs(huge))
        print("(c) %d MB file: peak resident tovrasend %.1f MB, curl %.1f MB (goal < 32 MB: %s)"
              % (args.huge_mb, ours_rss / 1024, curl_rss / 1024,
                 "met" if ours_rss < 32 * 1024 else "NOT met"))
    finally:
        server.stdin.close()
        server.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
