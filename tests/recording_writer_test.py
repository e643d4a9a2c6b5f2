#!/usr/bin/env python3
"""A reader and a writer of recordings made from docs/recording-format.md alone.

Records a headless game with skyward, reads the file with the reader below, writes it anew
with the writer below (other choices wherever the format leaves one: every reading by its
bits, the header's fields in another order and one of a tag no reader knows, a tagged record,
small chunks, the strongest deflate and a final block), and replays that with skyward: the same
trace, every checkpoint matched. Then reads every recording of tests/recordings and agrees with --recording-info on how many
checkpoints each holds, whether it is complete, its rules and its data files.
Usage: recording_writer_test.py BUILD_FOLDER
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

MAGIC = b"Skyward recording\n"
PLAY = ("wait 1\nkey a\nwait 1\nkey Enter\nwait 2\nkey Space\nwait 0.4\nkey Space\n"
        "wait 0.3\ndown Space\nwait 1.2\nup Space\nwait 3\nkey Space\nwait 0.6\nkey Space\n"
        "wait 20\nkey Escape\nwait 1\nkey Enter\nwait 2\n")
DATA = ["title.gif", "Ship.put", "Shipld.put", "ShipLB.put", "ShipLA.put", "ShipRA.put",
        "ShipRB.put", "ShipRC.put", "ShipRD.put"]


class Bytes:
    def __init__(self, data):
        self.data, self.at = data, 0

    def varint(self):
        value, shift = 0, 0
        for count in range(10):
            byte = self.data[self.at]
            self.at += 1
            if count == 9 and byte > 1:
                break
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value
        raise ValueError("a number too long")

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError("cut short")
        part = self.data[self.at:self.at + count]
        self.at += count
        return part

    def left(self):
        return len(self.data) - self.at


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def zigzag(value):
    return ((value << 1) ^ (value >> 63)) & (2**64 - 1)


def unzigzag(value):
    return (value >> 1) ^ -(value & 1)


def crc(data):
    return struct.pack("<I", zlib.crc32(data))


def read_header(file):
    if file.take(len(MAGIC)) != MAGIC:
        raise ValueError("not a Skyward recording")
    start = 0
    if file.varint() != 2:
        raise ValueError("not version 2")
    length = file.varint()
    fields = Bytes(file.take(length))
    if file.take(4) != crc(file.data[start:file.at - 4]):
        raise ValueError("header checksum")
    header = {"data": []}
    while fields.left():
        tag, size = fields.varint(), fields.varint()
        value = fields.take(size)
        if tag == 1:
            header["version"] = value
        elif tag == 2:
            header["fingerprint"] = value
        elif tag == 3:
            header["data"].append(value)
        elif tag == 4:
            header["start"] = value
        elif tag == 5:
            header["rules"] = value
    return header


class Clock:
    def __init__(self):
        self.bits, self.micros, self.monotonic_at_last = 0, 0, 0


def decode_records(records, calls, clocks):
    """The calls of one chunk's records: ("read", clock, bits), ("pump", [events]),
    ("checkpoint", raw bytes of the record), ("end",)."""
    monotonic, time_of_day = clocks
    while records.left():
        start = records.at
        record = records.varint()
        code, number = record & 7, record >> 3
        if record == 3:
            calls.append(("end",))
        elif code in (0, 1, 4, 5):
            delta = records.varint() if number == 0 else number - 1
            clock = monotonic if code & 1 == 0 else time_of_day
            if code & 4:
                predicted = clock.micros + monotonic.micros - clock.monotonic_at_last
                micros = (predicted + unzigzag(delta) + 2**63) % 2**64 - 2**63
                clock.micros = micros
                clock.monotonic_at_last = monotonic.micros
                value = micros / 1e6
                clock.bits = struct.unpack("<Q", struct.pack("<d", value))[0]
            else:
                clock.bits = (clock.bits + unzigzag(delta)) % 2**64
            calls.append(("read", code & 1, clock.bits))
        elif code == 2:
            calls.append(("pump", [records.varint() for _ in range(number)]))
        elif code == 6:
            for _ in range(3):
                records.varint()
            records.take(16)
            calls.append(("checkpoint", records.data[start:records.at]))
        elif code == 7:
            records.take(records.varint())
        else:
            raise ValueError("a record of no known kind")


def read_recording(data):
    file = Bytes(data)
    header = read_header(file)
    inflater = zlib.decompressobj(-15)
    calls, clocks = [], (Clock(), Clock())
    while file.left():
        length = file.varint()
        deflated = file.take(length)
        if file.take(4) != crc(deflated):
            raise ValueError("chunk checksum")
        decode_records(Bytes(inflater.decompress(deflated)), calls, clocks)
    return header, calls


def field(tag, value):
    return varint(tag) + varint(len(value)) + value


def write_header(header):
    fields = field(99, b"a field of a later version")
    for data_file in header["data"]:
        fields += field(3, data_file)
    fields += field(2, header["fingerprint"]) + field(1, header["version"])
    # The checkpoints are copied as they are: the end's covers the clock only with the rules.
    if "rules" in header:
        fields += field(5, header["rules"])
    head = MAGIC + varint(2) + varint(len(fields)) + fields
    return head + crc(head)


def encode_call(call, last_bits):
    kind = call[0]
    if kind == "read":
        clock, bits = call[1], call[2]
        delta = zigzag((bits - last_bits[clock] + 2**63) % 2**64 - 2**63)
        last_bits[clock] = bits
        return varint(clock) + varint(delta)  # the number 0: the delta follows
    if kind == "pump":
        return varint(len(call[1]) << 3 | 2) + b"".join(varint(event) for event in call[1])
    if kind == "checkpoint":
        return call[1]
    return varint(3)


def write_recording(header, calls, calls_per_chunk=37):
    out = bytearray(write_header(header))
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    last_bits = [0, 0]
    for start in range(0, len(calls), calls_per_chunk):
        records = b"".join(encode_call(call, last_bits)
                           for call in calls[start:start + calls_per_chunk])
        if start == 0:
            records = varint(5 << 3 | 7) + varint(3) + b"new" + records
        last = start + calls_per_chunk >= len(calls)
        deflated = deflater.compress(records) + deflater.flush(
            zlib.Z_FINISH if last else zlib.Z_SYNC_FLUSH)
        out += varint(len(deflated)) + deflated + crc(deflated)
    return bytes(out)


def main():
    build = sys.argv[1]
    skyward = os.path.join(build, "skyward")
    with tempfile.TemporaryDirectory() as folder:
        for name in DATA:
            shutil.copy(os.path.join(build, name), folder)
        with open(os.path.join(folder, "play.txt"), "w") as script:
            script.write(PLAY)
        subprocess.run([skyward, "--headless", "--script", "play.txt", "--trace", "live.csv",
                        "--record", "game.rec"], cwd=folder, check=True)
        with open(os.path.join(folder, "game.rec"), "rb") as file:
            original = file.read()
        header, calls = read_recording(original)
        checkpoints = sum(1 for call in calls if call[0] == "checkpoint")
        assert checkpoints >= 5 and calls[-1] == ("end",), (checkpoints, calls[-1])
        written = write_recording(header, calls)
        assert written != original
        assert read_recording(written)[1] == calls, "the writer's file reads back otherwise"
        with open(os.path.join(folder, "written.rec"), "wb") as file:
            file.write(written)
        replay = subprocess.run([skyward, "--headless", "--replay", "written.rec", "--trace",
                                 "again.csv"], cwd=folder, capture_output=True, text=True)
        assert replay.returncode == 0 and replay.stderr == "", (replay.returncode, replay.stderr)
        with open(os.path.join(folder, "live.csv")) as live, \
                open(os.path.join(folder, "again.csv")) as again:
            assert live.read() == again.read(), "the replay's trace differs"
        records = len(b"".join(encode_call(call, [0, 0]) for call in calls))
        print(f"{len(calls)} calls, {checkpoints} checkpoints; file {len(original)} bytes, "
              f"rewritten {len(written)} bytes, records about {records} bytes: replays alike")


def info_of(skyward, path):
    lines = subprocess.run([skyward, "--recording-info", path], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    return dict(line.split(": ", 1) for line in lines)


def read_corpus(build):
    skyward = os.path.join(build, "skyward")
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recordings")
    names = sorted(name for name in os.listdir(corpus) if name.endswith(".rec"))
    assert len(names) >= 30, names
    for name in names:
        path = os.path.join(corpus, name)
        with open(path, "rb") as file:
            header, calls = read_recording(file.read())
        info = info_of(skyward, path)
        checkpoints = sum(1 for call in calls if call[0] == "checkpoint")
        complete = bool(calls) and calls[-1] == ("end",)
        assert info["checkpoints"] == str(checkpoints), (name, info["checkpoints"], checkpoints)
        assert info["complete"].startswith("yes" if complete else "no"), (name, info["complete"])
        rules = Bytes(header["rules"]).varint() if "rules" in header else 1
        assert info["rules"].startswith(f"{rules} "), (name, info["rules"])
        assert len(header["data"]) == len(DATA), (name, header["data"])
    print(f"{len(names)} recordings of the corpus read alike")


if __name__ == "__main__":
    main()
    read_corpus(sys.argv[1])
