#!/usr/bin/env python3
"""Shared DeviceN colorants: thousands of direct DeviceN arrays in one array
object all name one array of colorant names by reference: the four process
colorants over and over, then one spot colorant. Of every three arrays one
has no attributes, one attributes with an empty /Colorants dictionary of its
own, one attributes naming a shared /Colorants dictionary that lists the
spot colorant. Half of the file is the names, half the DeviceN arrays.

usage: python3 gen_shared_devicen_colorants.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter

ARRAYS = [
    b"[/DeviceN 5 0 R /DeviceCMYK 6 0 R]",
    b"[/DeviceN 5 0 R /DeviceCMYK 6 0 R << /Colorants << >> >>]",
    b"[/DeviceN 5 0 R /DeviceCMYK 6 0 R << /Colorants 7 0 R >>]",
]
PROCESS = [b"/Cyan", b"/Magenta", b"/Yellow", b"/Black"]


def cycled(items, total):
    """`items` over and over until they take `total` bytes (with a separator
    each)."""
    out = []
    used = 0
    while used < total:
        out.append(items[len(out) % len(items)])
        used += len(out[-1]) + 1
    return out


def build(size: int) -> bytes:
    half = max(1000, (size - 1000) // 2)
    names = cycled(PROCESS, half) + [b"/Spot"]
    arrays = cycled(ARRAYS, half)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"[" + b"\n".join(arrays) + b"]",
        b"[" + b" ".join(names) + b"]",
        b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",
        b"<< /Spot [/Separation /Spot /DeviceCMYK 6 0 R] >>",
    ]
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_devicen_colorants.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
