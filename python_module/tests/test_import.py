import _vornel


def test_module_imports_under_its_name():
    assert _vornel.__name__ == "_vornel"
