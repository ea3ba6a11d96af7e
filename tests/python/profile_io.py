"""Reading the profiler from tests: records per operation from the report, and a
fixture that profiles a test from an empty record list."""
import json

import pytest


def counts(tx, context=None):
    """Records per operation name in the report for `context`."""
    return {name: op["count"] for name, op in json.loads(tx.get_profile_report(context))["operations"].items()}


@pytest.fixture
def profiled(tx):
    tx.set_profile_context(None)
    tx.clear_profile()
    tx.enable_profiling()
    yield
    tx.set_profile_context(None)
    tx.disable_profiling()
    tx.clear_profile()
