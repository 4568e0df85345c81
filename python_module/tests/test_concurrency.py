"""The interpreter lock around validation, the read borrow of a limits object,
validation from several threads at once, and the absence of leaks."""

import faulthandler
import os
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import _vornel
from pdf_samples import minimal_pdf

Profile = _vornel.ValidationProfile


def descriptors_open_on(path):
    """How many descriptors of this process refer to `path`."""
    count = 0
    for name in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{name}") == str(path):
                count += 1
        except OSError:
            pass
    return count


def test_the_lock_is_released_and_the_limits_are_borrowed_during_a_validation(tmp_path):
    # The validation reads a FIFO whose only writer is this thread, so it
    # stays blocked inside the core call until this thread writes the
    # document and closes its end. Everything this thread does meanwhile
    # happens while the other thread is inside the core call; had that call
    # kept the interpreter lock, this thread could not run at all (the
    # watchdog below then ends the process instead of letting it hang).
    fifo = tmp_path / "input.pdf"
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR)  # never blocks; keeps a writer present
    limits = _vornel.SafetyLimits()
    results = {}

    def validate():
        results["report"] = _vornel.validate_file_with_profile(fifo, Profile.PDF_A_1B, limits)

    faulthandler.dump_traceback_later(120, exit=True)
    reader = threading.Thread(target=validate)
    try:
        reader.start()
        # Wait until the core has opened the FIFO: from then on the other
        # thread is inside the call, blocked in its read.
        while descriptors_open_on(fifo) < 2:
            assert reader.is_alive(), "the validation ended without reading its input"
            time.sleep(0.001)
        with pytest.raises(RuntimeError) as info:
            limits.max_input_size = 5
        assert str(info.value) == "Already borrowed"
        assert limits.max_input_size == _vornel.SafetyLimits.DEFAULT_MAX_INPUT_SIZE
        # Another validation may share the borrowed limits object.
        other = _vornel.validate_bytes_with_profile(b"", Profile.PDF_UA_2, limits)
        assert other.failures[0].rule_id == "PROFILE-001"
        assert reader.is_alive()
        os.write(writer, minimal_pdf())
    finally:
        os.close(writer)
        reader.join()
        faulthandler.cancel_dump_traceback_later()
    assert isinstance(results["report"], _vornel.ValidationReport)
    # The borrow ends with the call.
    limits.max_input_size = 5
    assert limits.max_input_size == 5


def test_threads_validating_at_once_give_the_reports_of_one_thread():
    inputs = [(minimal_pdf(pages), profile) for pages in range(1, 5) for profile in (Profile.PDF_A_1B, Profile.PDF_UA_1)]
    shared_limits = _vornel.SafetyLimits()

    def summary(data, profile):
        report = _vornel.validate_bytes_with_profile(data, profile, shared_limits)
        return (
            str(report),
            report.to_json(),
            repr(report),
            repr(report.document),
            [(repr(f), f.object_id and repr(f.object_id)) for f in report.failures],
        )

    sequential = [summary(data, profile) for data, profile in inputs]
    work = inputs * 8
    with ThreadPoolExecutor(max_workers=8) as pool:
        concurrent = list(pool.map(lambda item: summary(*item), work))
    assert concurrent == sequential * 8


def under_address_sanitizer():
    """AddressSanitizer keeps freed memory in quarantine, so resident memory
    says nothing about leaks under it (its own leak checker does)."""
    with open("/proc/self/maps", encoding="ascii", errors="replace") as maps:
        return "libasan" in maps.read()


def resident_kib():
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    pytest.skip("no /proc/self/status")


def exercise_report(report):
    str(report)
    repr(report)
    report.to_json()
    report.exit_code()
    report.has_operational_failure()
    repr(report.checks)
    repr(report.document)
    for failure in report.failures:
        repr(failure)
        failure.rule_id, failure.message, failure.category, failure.object_id  # noqa: B018


def assert_flat(step, rounds=2000):
    """Runs `step` many times after a warm-up; resident memory must not
    grow by more than allocator noise."""
    for _ in range(rounds // 4):
        step()
    before = resident_kib()
    for _ in range(rounds):
        step()
    grown = resident_kib() - before
    if not under_address_sanitizer():
        assert grown < 2048, f"resident memory grew by {grown} KiB over {rounds} calls"


def test_repeated_calls_keep_memory_and_references_flat(tmp_path):
    data = b"%PDF-1.4 nothing else"
    limits = _vornel.SafetyLimits()
    missing = str(tmp_path / "missing.pdf")
    member = Profile.PDF_UA_2
    counts = (sys.getrefcount(data), sys.getrefcount(limits), sys.getrefcount(member), sys.getrefcount(missing))

    def step():
        exercise_report(_vornel.validate_bytes_with_profile(data, member, limits))
        exercise_report(_vornel.validate_file_with_profile(missing, Profile.PDF_A_1B, limits))
        try:
            _vornel.validate_file(missing, limits)
        except _vornel.ValidationError:
            pass
        try:
            _vornel.validate_bytes(bytearray(data), limits)
        except TypeError:
            pass
        try:
            _vornel.SafetyLimits(max_input_size=-1)
        except OverflowError:
            pass

    assert_flat(step, rounds=3000)
    assert (sys.getrefcount(data), sys.getrefcount(limits), sys.getrefcount(member), sys.getrefcount(missing)) == counts


def test_repeated_loaded_validations_keep_memory_flat():
    data = minimal_pdf(3)
    counts = sys.getrefcount(data)

    def step():
        exercise_report(_vornel.validate_bytes_with_profile(data, Profile.PDF_A_2B))
        try:
            exercise_report(_vornel.validate_bytes(data))
        except _vornel.ValidationError:
            pass

    assert_flat(step)
    assert sys.getrefcount(data) == counts
