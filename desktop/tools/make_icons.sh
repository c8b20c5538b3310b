#!/usr/bin/env bash
# Renders the application icons from icons/clock.svg: the six images of the executable's icon
# group (16 to 256 pixels), the bundle's PNGs and the ICO and ICNS containers. The results are
# kept in the repository; run this only after changing the picture.
set -euo pipefail
cd "$(dirname "$0")/../icons"
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" clock.svg -o "icon-$size.png"
done
rsvg-convert -w 32 -h 32 clock.svg -o 32x32.png
rsvg-convert -w 128 -h 128 clock.svg -o 128x128.png
rsvg-convert -w 256 -h 256 clock.svg -o 128x128@2x.png
rsvg-convert -w 512 -h 512 clock.svg -o /tmp/veltrim-icon-512.png
python3 - <<'PY'
import struct
sizes = [16, 24, 32, 48, 64, 256]
images = [open(f"icon-{s}.png", "rb").read() for s in sizes]
# ICO: a directory of PNG images.
head = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries = b""
for s, data in zip(sizes, images):
    dim = 0 if s >= 256 else s
    entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("icon.ico", "wb").write(head + entries + b"".join(images))
# ICNS: PNG payloads under their type codes.
chunks = [(b"icp4", "icon-16.png"), (b"icp5", "icon-32.png"), (b"icp6", "icon-64.png"),
          (b"ic07", "128x128.png"), (b"ic08", "128x128@2x.png"), (b"ic09", "/tmp/veltrim-icon-512.png")]
body = b""
for code, name in chunks:
    data = open(name, "rb").read()
    body += code + struct.pack(">I", 8 + len(data)) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY
rm -f /tmp/veltrim-icon-512.png
