#!/usr/bin/python3
"""Times tovrasend against curl -T uploading to the same local FTP server,
pyftpdlib and then vsftpd (each started here on a free loopback port,
anonymous upload into a temporary directory).

  ftp_bench.py --tovrasend PATH [--runs N] [--big-mb 200] [--huge-mb 1024]
               [--small-mb 1] [--servers pyftpdlib,vsftpd]

Per server: (a) one shot, a 50 KB JPEG and a small point.txt in one run of
each client, paired runs (the order of the two alternates), wall and CPU
time, min and median; (b) one big file, throughput; (c) the peak resident
size of each client sending a huge and a small file. Prints each figure, its
ratio to curl and the goal.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftp_bench_common import (clean, curl_timing, make_file, report_one_shot, run,  # noqa: E402
                              start_pyftpdlib, start_vsftpd, verdict)

STARTERS = {
    "pyftpdlib": lambda work: start_pyftpdlib(work),
    "vsftpd": lambda work: start_vsftpd(work, tls=False),
}


def paired(ours, theirs, runs, upload_dir, peak_file=None):
    """runs pairs of one run of each client, the first of a pair alternating."""
    ours_runs, curl_runs = [], []
    for i in range(runs):
        for client in ((ours, theirs) if i % 2 == 0 else (theirs, ours)):
            if client is ours:
                ours_runs.append(run(ours, peak_file=peak_file))
            else:
                curl_runs.append(run(theirs, curl=True, peak_file=peak_file))
            clean(upload_dir)
    return ours_runs, curl_runs


def bench_server(server, args, curl, files, work):
    base = "ftp://127.0.0.1:%d%s" % (server.port, "/up" if server.name == "vsftpd" else "")

    def ours(*paths):
        return [args.tovrasend, "--passive", base] + list(paths)

    def theirs(*paths):
        return [curl, "-s"] + curl_timing() + ["-T", "{%s}" % ",".join(paths), base + "/"]

    print("== %s on port %d" % (server.name, server.port))
    o, c = paired(ours(files["jpeg"], files["point"]), theirs(files["jpeg"], files["point"]),
                  args.runs, server.upload_dir)
    report_one_shot("(a) one shot 50 KB JPEG + point.txt", o, c)

    o, c = paired(ours(files["big"]), theirs(files["big"]), 3, server.upload_dir)
    mb = args.big_mb * 1024 * 1024 / 1e6
    ow, cw = [r.wall for r in o], [r.wall for r in c]
    print("(b) %d MB file, 3 paired runs: tovrasend best %.0f MB/s median %.0f MB/s; curl best "
          "%.0f MB/s median %.0f MB/s; throughput ratio best %s, median %s"
          % (args.big_mb, mb / min(ow), mb / statistics.median(ow), mb / min(cw),
             mb / statistics.median(cw), verdict(min(cw) / min(ow), 0.8, at_most=False),
             verdict(statistics.median(cw) / statistics.median(ow), 0.8, at_most=False)))

    peaks = {}
    for size in ("huge", "small"):
        o, c = paired(ours(files[size]), theirs(files[size]), 1, server.upload_dir,
                      os.path.join(work, "peak"))
        peaks[size] = (o[0].rss_kb / 1024, c[0].rss_kb / 1024)
    huge, small = peaks["huge"], peaks["small"]
    print("(c) peak resident size: %d MB file tovrasend %.1f MB, curl %.1f MB; %d MB file "
          "tovrasend %.1f MB, curl %.1f MB" % (args.huge_mb, huge[0], huge[1], args.small_mb,
                                               small[0], small[1]))
    growth = huge[0] - small[0]
    print("    %d MB against curl: %s; tovrasend grows with the file by %.2f MB (goal <= 1 MB: "
          "%s); curl by %.2f MB" % (args.huge_mb, verdict(huge[0] / huge[1], 1.3), growth,
                                    "met" if growth <= 1.0 else "missed", huge[1] - small[1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tovrasend", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--big-mb", type=int, default=200)
    parser.add_argument("--huge-mb", type=int, default=1024)
    parser.add_argument("--small-mb", type=int, default=1)
    parser.add_argument("--servers", default="pyftpdlib,vsftpd")
    args = parser.parse_args()
    curl = shutil.which("curl")
    if not curl:
        raise SystemExit("curl is needed as the peer")
    servers = args.servers.split(",")
    if any(name not in STARTERS for name in servers):
        raise SystemExit("--servers takes %s" % ",".join(STARTERS))

    work = tempfile.mkdtemp(prefix="ftpbench-")
    local = os.path.join(work, "local")
    os.makedirs(local)
    try:
        files = {key: os.path.join(local, name) for key, name in (
            ("jpeg", "l1.jpg"), ("point", "point.txt"), ("big", "big.bin"),
            ("huge", "huge.bin"), ("small", "small.bin"))}
        make_file(files["jpeg"], 50 * 1024)
        with open(files["point"], "wb") as out:
            out.write(b"camera\r\n2026/12/12  08:05:00\r\n")
        make_file(files["big"], args.big_mb * 1024 * 1024)
        make_file(files["huge"], args.huge_mb * 1024 * 1024)
        make_file(files["small"], args.small_mb * 1024 * 1024)
        print("files in %s" % local)
        for name in servers:
            server = STARTERS[name](work)
            try:
                bench_server(server, args, curl, files, work)
            finally:
                server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
