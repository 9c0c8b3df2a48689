#!/usr/bin/python3
"""Times tovrasend --ssl-reqd against curl --ssl-reqd -T uploading to the same
local vsftpd that requires FTP over TLS.

  ftps_bench.py --tovrasend PATH [--runs N] [--big-mb 200]

vsftpd (Debian's) runs on a free loopback port with a configuration and a
certificate made here: TLS required for the login and every data connection,
data connections must resume the control connection's session, ciphers HIGH.
Both clients verify the certificate against it and use passive mode.
(d) one shot: a 50 KB JPEG and a small point.txt in one run of each client,
paired runs; (e) one big file. Prints min and median and the ratio to curl.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftp_bench_common import (clean, curl_timing, make_file, report_one_shot, run,  # noqa: E402
                              start_vsftpd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tovrasend", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--big-mb", type=int, default=200)
    args = parser.parse_args()
    curl = shutil.which("curl")
    if not curl:
        raise SystemExit("curl is needed as the peer (scripts/setup.sh)")

    work = tempfile.mkdtemp(prefix="ftpsbench-")
    local = os.path.join(work, "local")
    os.makedirs(local)
    server = start_vsftpd(work, tls=True)
    root, cert = server.upload_dir, server.cert
    url = "ftp://localhost:%d/up" % server.port
    try:
        def ours(*files):
            return [args.tovrasend, "--ssl-reqd", "--cacert", cert, "--passive", url] + list(files)

        def theirs(*files):
            return [curl, "-s", "--ssl-reqd", "--cacert", cert] + curl_timing() + [
                "-T", "{%s}" % ",".join(files), url + "/"]

        failures = [0]

        def paired(files, runs):
            ours_times, curl_times = [], []
            for i in range(runs):
                # The first of a pair alternates.
                for client in ("ours", "curl") if i % 2 == 0 else ("curl", "ours"):
                    if client == "ours":
                        ours_times.append(run(ours(*files)))
                        clean(root)
                        continue
                    # curl 7.88 now and then fails to resume the session on a data
                    # connection (vsftpd answers 522); such a run is repeated and counted.
                    for attempt in range(5):
                        try:
                            curl_times.append(run(theirs(*files), curl=True))
                            break
                        except SystemExit:
                            failures[0] += 1
                            clean(root)
                    clean(root)
            return ours_times, curl_times

        jpeg = os.path.join(local, "l1.jpg")
        point = os.path.join(local, "point.txt")
        make_file(jpeg, 50 * 1024)
        with open(point, "wb") as out:
            out.write(b"camera\r\n2026/12/12  08:05:00\r\n")
        o, c = paired([jpeg, point], args.runs)
        report_one_shot("(d) TLS one shot 50 KB JPEG + point.txt", o, c)

        big = os.path.join(local, "big.bin")
        big_bytes = args.big_mb * 1024 * 1024
        make_file(big, big_bytes)
        o, c = paired([big], 3)
        o, c = [r.wall for r in o], [r.wall for r in c]
        mb = big_bytes / 1e6
        print("(e) TLS %d MB file: tovrasend best %.1f MB/s median %.1f MB/s; curl best %.1f "
              "MB/s median %.1f MB/s; throughput ratio best %.2fx median %.2fx (goal >= 0.9x)"
              % (args.big_mb, mb / min(o), mb / statistics.median(o), mb / min(c),
                 mb / statistics.median(c), min(c) / min(o),
                 statistics.median(c) / statistics.median(o)))
        print("curl runs repeated after a failed session reuse (522): %d" % failures[0])
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
