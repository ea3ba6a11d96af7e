# make demo: install what is missing, build, run the tour.
# make test: install what is missing, build, run pytest and ctest.
# make audit: every float through every vector math function (minutes; not in CI).
#   AUDIT_ARGS="exp sin" picks functions, AUDIT_ARGS="--step 97" samples.
PYTHON ?= /usr/bin/python3
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build test test-python test-cpp demo bench fuzz-csv audit clean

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

# make fuzz-csv: the CSV reader under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, for FUZZ_SECONDS, from the seeds in tests/fuzz.
FUZZ_SECONDS ?= 60
FUZZ_SOURCES = tests/fuzz/csv_reader_fuzz.cpp $(wildcard src/core/table/*.cpp src/core/table/csv/*.cpp) \
	src/core/array/core_array.cpp src/core/array/shape.cpp src/core/runtime/pool.cpp src/core/runtime/settings.cpp \
	src/core/kernels/sort/row_order.cpp src/core/base/text/float_text.cpp src/core/base/text/decimal.cpp

$(BUILD)/csv_reader_fuzz: $(FUZZ_SOURCES) $(wildcard src/core/*/*.h src/core/table/csv/*.h)
	@mkdir -p $(BUILD)
	clang++ -std=c++20 -O1 -g -ffp-contract=off -fno-sanitize-recover=all \
		-fsanitize=fuzzer,address,undefined -pthread -Isrc $(FUZZ_SOURCES) -o $@

fuzz-csv: setup $(BUILD)/csv_reader_fuzz
	@mkdir -p $(BUILD)/csv_corpus
	cp tests/fuzz/csv_seeds/* $(BUILD)/csv_corpus/
	$(BUILD)/csv_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 -print_final_stats=1 $(BUILD)/csv_corpus

clean:
	rm -rf $(BUILD)
