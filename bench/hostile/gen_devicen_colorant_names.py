#!/usr/bin/env python3
"""Hostile input for the name-encoding check of colorant names: thousands of
direct DeviceN arrays, reached from the page's resources, that all name one
array of colorant names by reference.

usage: gen_devicen_colorant_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): the page's /Resources
names, under /ColorSpace /CS0, an array object holding DeviceN arrays
[/DeviceN 5 0 R /DeviceCMYK 6 0 R] over and over (half the file), whose
colorant array 5 0 obj lists the four process colorants over and over (the
other half). The walk of the name-encoding check meets every DeviceN array
on its way through the resources: a validator that reads the shared
colorant array again at each of them spends time in proportion to arrays
times names.
"""
import gen_shared_devicen_colorants
import pdfwriter


def build(size):
    half = max(1000, (size - 1000) // 2)
    names = gen_shared_devicen_colorants.cycled(gen_shared_devicen_colorants.PROCESS, half)
    arrays = gen_shared_devicen_colorants.cycled([b"[/DeviceN 5 0 R /DeviceCMYK 6 0 R]"], half)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ColorSpace << /CS0 4 0 R >> >> >>",
        b"[" + b"\n".join(arrays) + b"]",
        b"[" + b" ".join(names) + b"]",
        b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",
    ]
    return pdfwriter.numbered_objects(objects)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
