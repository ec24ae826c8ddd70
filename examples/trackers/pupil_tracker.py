#!/usr/bin/python3
"""A simulated Pupil Core tracker: the remote interface (a REQ/REP socket answering SUB_PORT) and
the publisher of one surface's gaze, for a dry run of `lumora --gaze pupil://HOST:PORT/SURFACE`
with no tracker attached.

    examples/trackers/pupil_tracker.py --port 50020 --surface screen --rate 200

Each message is the topic "surfaces.SURFACE" and a msgpack map whose "gaze_on_surfaces" list holds
one gaze: "norm_pos" (fractions of the surface, origin bottom left), "on_surf", "confidence" and
"timestamp" (time.monotonic()). An invalid sample (--invalid-every) alternates between a
confidence of 0.1 and "on_surf" false. Debian packages: python3-zmq, python3-msgpack."""

import time

import msgpack
import zmq

import simulated_gaze


def main():
    parser = simulated_gaze.parser(__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1", help="the address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=50020, help="the remote interface's port (default 50020)")
    parser.add_argument("--surface", default="screen", help="the surface's name (default screen)")
    args = parser.parse_args()
    schedule = simulated_gaze.Schedule(args)
    context = zmq.Context()
    topic = ("surfaces." + args.surface).encode()

    def open_sockets():
        remote = context.socket(zmq.REP)
        remote.setsockopt(zmq.LINGER, 0)
        remote.bind(f"tcp://{args.host}:{args.port}")
        # A publisher that hears its subscriptions, so that outages count from the first subscriber.
        publisher = context.socket(zmq.XPUB)
        publisher.setsockopt(zmq.LINGER, 0)
        publisher.setsockopt(zmq.SNDHWM, 100000)
        sub_port = publisher.bind_to_random_port(f"tcp://{args.host}")
        schedule.say(f"Pupil Core simulation: remote interface on {args.host}:{args.port}, "
                     f"publisher on port {sub_port}, surface {args.surface}")
        return remote, publisher, sub_port

    def answer_requests(remote, publisher, sub_port):
        while publisher.poll(0):
            if publisher.recv() == b"\x01" + topic:
                schedule.client_came()
        while remote.poll(0):
            request = remote.recv()
            if request == b"SUB_PORT":
                remote.send_string(str(sub_port))
            elif request == b"PUB_PORT":
                remote.send_string(str(sub_port + 1))
            else:
                remote.send_string("Unknown command.")

    remote, publisher, sub_port = open_sockets()
    try:
        while schedule.wait_for_next():
            answer_requests(remote, publisher, sub_port)
            outage = schedule.outage_due()
            if outage:
                remote.close()
                publisher.close()
                if outage[0] == "vanish":
                    schedule.say("Pupil Core simulation: gone for good")
                    return
                schedule.say(f"Pupil Core simulation: away for {outage[1]} s")
                time.sleep(outage[1])
                remote, publisher, sub_port = open_sockets()
                continue
            if schedule.silent_now():
                continue
            now, x, y, valid = schedule.next_sample()
            low_confidence = not valid and schedule.count % (2 * args.invalid_every) == 0
            gaze = {
                "topic": "gaze.3d.01._on_surface",
                "norm_pos": [x, 1.0 - y],
                "confidence": 0.1 if low_confidence else 0.95,
                "on_surf": valid or low_confidence,
                "timestamp": now,
            }
            message = {"topic": topic.decode(), "name": args.surface, "gaze_on_surfaces": [gaze],
                       "fixations_on_surfaces": [], "timestamp": now}
            publisher.send_multipart([topic, msgpack.packb(message, use_bin_type=True)])
    except KeyboardInterrupt:
        pass
    finally:
        context.destroy(linger=0)


if __name__ == "__main__":
    main()
