# make demo: install what is missing, build, run the tour.
# make test: install what is missing, build, run pytest and ctest.
# make audit: every float through every vector math function (minutes; not in CI).
#   AUDIT_ARGS="exp sin" picks functions, AUDIT_ARGS="--step 97" samples.
PYTHON ?= /usr/bin/python3
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build test test-python test-cpp demo bench audit clean

all: build

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$(PYTHON) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	PYTHONPATH=$(BUILD) $(PYTHON) -m pytest -q tests/python

demo: build
	PYTHONPATH=$(BUILD) $(PYTHON) examples/tour.py

bench: build
	PYTHONPATH=$(BUILD) $(PYTHON) bench/run.py

audit: build
	cmake --build $(BUILD) -j $(JOBS) --target vector_math_audit
	$(BUILD)/vector_math_audit --threads $(JOBS) $(AUDIT_ARGS)

clean:
	rm -rf $(BUILD)
