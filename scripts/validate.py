"""Validates one PDF file through the _vornel module and prints its report.

The Python part of scripts/validate, which sets up and builds the module
before running it; run on its own it uses whichever _vornel module Python
imports.

    validate.py [FILE] [PROFILE]
    validate.py [FILE] --profile PROFILE [--json]

Exit codes: those of the report (0 when the checks passed, 1 when a failure
is operational, 2 otherwise); 1 when no profile could be taken from the
document; 2 for a usage error (an unknown option or profile), with the usage
on standard error.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FILE = os.path.join(ROOT, "samples", "sample.pdf")

# The profile names of the report's JSON form and the ValidationProfile
# members they stand for.
PROFILES = {
    "a-1b": "PDF_A_1B",
    "a-1a": "PDF_A_1A",
    "a-2b": "PDF_A_2B",
    "a-2a": "PDF_A_2A",
    "a-2u": "PDF_A_2U",
    "a-3b": "PDF_A_3B",
    "a-3a": "PDF_A_3A",
    "a-3u": "PDF_A_3U",
    "a-4": "PDF_A_4",
    "a-4e": "PDF_A_4E",
    "a-4f": "PDF_A_4F",
    "ua-1": "PDF_UA_1",
    "ua-2": "PDF_UA_2",
}
IMPLEMENTED = ["a-1b", "a-1a", "a-2b", "a-2a", "a-2u", "a-3b", "a-3a", "a-3u", "ua-1"]


def profile_name(text):
    """The profile a command-line word names: a JSON name such as "a-2b", in
    any case, or a member name such as "PDF_A_2B"."""
    key = "".join(c for c in text.lower() if c not in "-_/ ")
    if key.startswith("pdf"):
        key = key[3:]
    for name in PROFILES:
        if name.replace("-", "") == key:
            return name
    raise argparse.ArgumentTypeError(f"unknown profile {text!r} (choose from {', '.join(PROFILES)})")


def argument_parser():
    parser = argparse.ArgumentParser(
        prog="scripts/validate",
        description="Validates a PDF file against a PDF/A or PDF/UA profile and prints the report.",
        epilog=(
            f"PROFILE is one of {', '.join(IMPLEMENTED)} (also written as PDF_A_2B and the like); "
            f"{', '.join(n for n in PROFILES if n not in IMPLEMENTED)} are not implemented yet. "
            "Without a profile it is taken from the document's XMP identification. "
            "Exit codes: 0 when the checks passed, 1 when a failure is operational or no profile "
            "could be settled, 2 when the document fails the checks or the command line is wrong."
        ),
    )
    parser.add_argument("file", nargs="?", metavar="FILE", default=DEFAULT_FILE,
                        help="the PDF file (default: samples/sample.pdf)")
    parser.add_argument("positional_profile", nargs="?", metavar="PROFILE", type=profile_name,
                        help="the profile, as a second argument (same as --profile)")
    parser.add_argument("--profile", type=profile_name, metavar="PROFILE",
                        help="the profile to validate against")
    parser.add_argument("--json", action="store_true", help="print the report's JSON form instead of its text form")
    return parser


def parse_arguments(argv):
    """The file, the profile name or None, and whether JSON is asked for;
    exits with 2 and the usage on standard error on a usage error."""
    parser = argument_parser()
    arguments = parser.parse_args(argv)
    if arguments.profile and arguments.positional_profile and arguments.profile != arguments.positional_profile:
        parser.error("the profile is given twice, differently")
    return arguments.file, arguments.profile or arguments.positional_profile, arguments.json


def main(argv=None):
    path, profile, as_json = parse_arguments(sys.argv[1:] if argv is None else argv)

    import _vornel  # after the arguments, so that usage errors need no module

    if profile:
        report = _vornel.validate_file_with_profile(path, getattr(_vornel.ValidationProfile, PROFILES[profile]))
    else:
        try:
            report = _vornel.validate_file(path)
        except _vornel.ValidationError as error:
            print(error, file=sys.stderr)
            return 1
    print(report.to_json() if as_json else report)
    return report.exit_code()


if __name__ == "__main__":
    sys.exit(main())
