#!/usr/bin/python3
"""A simulated Open Gaze tracker: a TCP server speaking the Open Gaze API's records, for a dry run of
`lumora --gaze opengaze://HOST:PORT` with no tracker attached.

    examples/trackers/opengaze_tracker.py --port 4242 --rate 150

It serves one client at a time, answers each <SET ID="..." STATE="..." /> with an <ACK .../>, and
once ENABLE_SEND_DATA is 1 sends <REC TIME="..." BPOGX="..." BPOGY="..." BPOGV="1" /> lines
(fractions of the screen, origin top left; TIME, time.monotonic(), only with ENABLE_SEND_TIME; an
invalid sample has BPOGV="0")."""

import re
import select
import socket
import time

import simulated_gaze

SET = re.compile(rb'<SET ID="([A-Z_]+)" STATE="([01])"\s*/>')


def main():
    parser = simulated_gaze.parser(__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1", help="the address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=4242, help="the port (default 4242)")
    args = parser.parse_args()
    schedule = simulated_gaze.Schedule(args)

    def listen():
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((args.host, args.port))
        server.listen(1)
        server.setblocking(False)
        schedule.say(f"Open Gaze simulation on {args.host}:{args.port}")
        return server

    server = listen()
    client = None
    enabled = {}
    pending = b""
    try:
        while schedule.wait_for_next():
            outage = schedule.outage_due()
            if outage:
                if client:
                    client.close()
                client = None
                server.close()
                if outage[0] == "vanish":
                    schedule.say("Open Gaze simulation: gone for good")
                    return
                schedule.say(f"Open Gaze simulation: away for {outage[1]} s")
                time.sleep(outage[1])
                server = listen()
                continue
            if client is None:
                if select.select([server], [], [], 0)[0]:
                    client, _ = server.accept()
                    schedule.client_came()
                    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    enabled, pending = {}, b""
                continue
            if select.select([client], [], [], 0)[0]:
                data = client.recv(4096)
                if not data:
                    client.close()
                    client = None
                    continue
                pending += data
                for match in SET.finditer(pending):
                    name, state = match.group(1).decode(), match.group(2).decode()
                    enabled[name] = state == "1"
                    client.sendall(f'<ACK ID="{name}" STATE="{state}" />\r\n'.encode())
                pending = pending[pending.rfind(b">") + 1:]
            if schedule.silent_now() or not enabled.get("ENABLE_SEND_DATA"):
                continue
            now, x, y, valid = schedule.next_sample()
            fields = []
            if enabled.get("ENABLE_SEND_TIME"):
                fields.append(f'TIME="{now:.6f}"')
            if enabled.get("ENABLE_SEND_POG_BEST"):
                fields.append(f'BPOGX="{x:.5f}" BPOGY="{y:.5f}" BPOGV="{1 if valid else 0}"')
            try:
                client.sendall(("<REC " + " ".join(fields) + " />\r\n").encode())
            except OSError:
                client.close()
                client = None
    except KeyboardInterrupt:
        pass
    finally:
        if client:
            client.close()
        server.close()


if __name__ == "__main__":
    main()
