#!/usr/bin/python3
"""Times tovrasend against curl -T uploading to the same local pyftpdlib server.

  ftp_bench.py --tovrasend PATH [--runs N] [--big-mb 200] [--huge-mb 1024]

(a) one shot: a 50 KB JPEG and a small point.txt in one run of each client;
(b) one big file; (c) the peak resident size of tovrasend sending a huge file.
Prints each figure and its ratio to curl.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "..", "tests", "support", "ftp", "pyftpd_launcher.py")


def start_server(root):
    server = subprocess.Popen([sys.executable, LAUNCHER, "--root", root, "--anonymous", "elradfmw"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if not line.startswith("PORT "):
        raise SystemExit("the FTP server did not start")
    return server, int(line.split()[1])


def run(command, env=None):
    """Wall seconds and peak resident kilobytes of one run. The command is
    started itself, never through env(1), whose own start would count."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - started
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: %s" % " ".join(command))
    return elapsed, usage.ru_maxrss


def make_file(path, size):
    with open(path, "wb") as out:
        block = os.urandom(1 << 20)
        left = size
        while left > 0:
            out.write(block[:min(left, len(block))])
            left -= len(block)


def clean(root):
    for name in os.listdir(root):
        os.remove(os.path.join(root, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tovrasend", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--big-mb", type=int, default=200)
    parser.add_argument("--huge-mb", type=int, default=1024)
    args = parser.parse_args()
    curl = shutil.which("curl")
    if not curl:
        raise SystemExit("curl is needed as the peer")

    work = tempfile.mkdtemp(prefix="ftpbench-")
    root = os.path.join(work, "root")
    local = os.path.join(work, "local")
    os.makedirs(root)
    os.makedirs(local)
    server, port = start_server(root)
    url = "ftp://127.0.0.1:%d/" % port
    try:
        jpeg = os.path.join(local, "l1.jpg")
        point = os.path.join(local, "point.txt")
        make_file(jpeg, 50 * 1024)
        with open(point, "wb") as out:
            out.write(b"camera\r\n2026/12/12  08:05:00\r\n")

        def ours(*files):
            return [args.tovrasend, "--passive", url] + list(files)

        def theirs(*files):
            return [curl, "-s", "-T", "{%s}" % ",".join(files), url]

        # (a) one shot, alternating the clients so that both meet the same server state.
        ours_times, curl_times = [], []
        for _ in range(args.runs):
            ours_times.append(run(ours(jpeg, point))[0])
            clean(root)
            curl_times.append(run(theirs(jpeg, point))[0])
            clean(root)
        a_ours, a_curl = statistics.median(ours_times), statistics.median(curl_times)
        print("(a) one shot 50 KB JPEG + point.txt: tovrasend min %.3f s median %.3f s; "
              "curl min %.3f s median %.3f s; ratio of medians %.2fx (goal <= 1.25x)"
              % (min(ours_times), a_ours, min(curl_times), a_curl, a_ours / a_curl))

        # (b) one big file: throughput.
        big = os.path.join(local, "big.bin")
        big_bytes = args.big_mb * 1024 * 1024
        make_file(big, big_bytes)
        ours_times, curl_times = [], []
        for _ in range(3):
            ours_times.append(run(ours(big))[0])
            clean(root)
            curl_times.append(run(theirs(big))[0])
            clean(root)
        b_ours = big_bytes / statistics.median(ours_times) / 1e6
        b_curl = big_bytes / statistics.median(curl_times) / 1e6
        print("(b) %d MB file: tovrasend %.1f MB/s, curl %.1f MB/s, throughput ratio %.2fx "
              "(goal >= 0.8x)" % (args.big_mb, b_ours, b_curl, b_ours / b_curl))
        os.remove(big)

        # (c) peak resident size for a huge file.
        huge = os.path.join(local, "huge.bin")
        make_file(huge, args.huge_mb * 1024 * 1024)
        _, ours_rss = run(ours(huge))
        clean(root)
        _, curl_rss = run(theirs(huge))
        clean(root)
        print("(c) %d MB file: peak resident tovrasend %.1f MB, curl %.1f MB (goal < 64 MB)"
              % (args.huge_mb, ours_rss / 1024, curl_rss / 1024))
    finally:
        server.stdin.close()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
