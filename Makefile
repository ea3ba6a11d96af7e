# make demo: install what is missing, build the module, run the tour.
# make test: install what is missing, build everything, run ctest and pytest.
# make audit: every float through every vector math function (minutes; not in CI).
#   AUDIT_ARGS="exp sin" picks functions, AUDIT_ARGS="--step 97" samples.
# make sanitize: ctest and pytest on an AddressSanitizer + UndefinedBehaviorSanitizer
#   build in build-sanitize (tens of minutes; not in CI).
PYTHON ?= /usr/bin/python3
BUILD ?= build
JOBS ?= $(shell nproc)

# The build's own make runs below this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all setup setup-fuzz configure build test test-python test-cpp demo bench fuzz-csv audit sanitize clean

all: build

setup:
	bash scripts/setup

setup-fuzz:
	bash scripts/setup fuzz

configure: setup
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$(PYTHON) > /dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# pytest spreads the Python tests over JOBS processes (pytest-xdist); each
# test that needs a fresh process state starts its own child anyway.
test: build
	cd $(BUILD) && ctest --progress --output-on-failure -j $(JOBS)
	PYTHONPATH=$(BUILD) $(PYTHON) -m pytest -q -n $(JOBS) tests/python

# The tour needs the module alone (no C++ tests, no stand-in drivers).
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target _tarnix_ext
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
	src/core/array/core_array.cpp src/core/array/shape.cpp src/core/runtime/pool.cpp src/core/runtime/settings.cpp src/core/runtime/thread_start.cpp src/core/runtime/arena.cpp \
	src/core/runtime/growing_buffer.cpp \
	src/core/kernels/sort/row_order.cpp src/core/base/text/float_text.cpp src/core/base/text/decimal.cpp

FUZZ_FLAGS = -std=c++20 -O1 -g -ffp-contract=off -fno-sanitize-recover=all -fsanitize=fuzzer,address,undefined -pthread
FUZZ_OBJECTS = $(patsubst %.cpp,$(BUILD)/fuzz/%.o,$(FUZZ_SOURCES))

# One object per source, so the instrumented build uses every job.
$(BUILD)/fuzz/%.o: %.cpp $(wildcard src/core/*/*.h src/core/table/csv/*.h) | setup-fuzz
	@mkdir -p $(dir $@)
	@echo "clang++ $<"
	@clang++ $(FUZZ_FLAGS) -Isrc -c $< -o $@

$(BUILD)/csv_reader_fuzz: $(FUZZ_OBJECTS)
	@echo "clang++ -o $@"
	@clang++ $(FUZZ_FLAGS) $^ -o $@

# libFuzzer's progress goes to $(BUILD)/fuzz-csv.log; a clean run prints its
# final statistics, a failing one the whole log (the crash and its input).
fuzz-csv:
	@$(MAKE) -j $(JOBS) $(BUILD)/csv_reader_fuzz
	@mkdir -p $(BUILD)/csv_corpus
	@cp tests/fuzz/csv_seeds/* $(BUILD)/csv_corpus/
	@echo "Fuzzing the CSV reader for $(FUZZ_SECONDS) s (progress in $(BUILD)/fuzz-csv.log)"
	@if $(BUILD)/csv_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 -print_final_stats=1 \
		$(BUILD)/csv_corpus > $(BUILD)/fuzz-csv.log 2>&1; then \
		grep -E '^(Done |stat::)' $(BUILD)/fuzz-csv.log; \
	else \
		status=$$?; cat $(BUILD)/fuzz-csv.log; echo "fuzz-csv failed (exit $$status)"; exit 1; \
	fi

# make sanitize: everything built with -fsanitize=address,undefined in its own
# directory. Undefined behaviour is built not to recover, so its first report
# ends the program and fails the test that met it, in a child process too.
# - allocator_may_return_null=1: some tests ask for impossible sizes on purpose
#   and expect MemoryError; ASan would otherwise abort on the request itself.
# - intercept_tls_get_addr=0: this compiler's sanitizer runtime guesses the
#   bounds of a library's thread-local block from a header that this C library
#   no longer writes, whenever the block happens to start 16 bytes into a page.
#   The bounds it then records are garbage, and the leak checker's scan of them
#   at exit crashes ("Tracer caught signal 11"), depending only on where blocks
#   land. Off, the checker skips the thread-locals of libraries loaded at run
#   time; ours are linked into the test program and are still scanned.
# - The C++ tests keep leak detection. Under pytest it is off: the interpreter
#   keeps objects alive at exit by design, and the leak report would be its own.
# - The interpreter is not built with ASan, so its runtime is preloaded; child
#   processes the tests start inherit the variables. pytest captures only
#   Python's own streams (--capture=sys), so a report that ends the interpreter
#   reaches the terminal instead of dying with pytest's captured output.
# - TARNIX_SANITIZED=1 makes the few tests ASan cannot run skip, each with its
#   reason: those that cap the address space (ASan reserves terabytes of shadow
#   memory up front and stops the process when it cannot map more), and one that
#   measures resident memory (ASan's quarantine keeps freed blocks resident).
SANITIZE_BUILD ?= build-sanitize
SANITIZE_ENV = TARNIX_SANITIZED=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ASAN_COMMON = allocator_may_return_null=1:intercept_tls_get_addr=0

sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DPython_EXECUTABLE=$(PYTHON) -DCMAKE_BUILD_TYPE=Release -DTARNIX_SANITIZE=ON > /dev/null
	ASAN_OPTIONS=$(ASAN_COMMON):detect_leaks=0 cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ASAN_OPTIONS=$(ASAN_COMMON):detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	$(SANITIZE_ENV) ASAN_OPTIONS=$(ASAN_COMMON):detect_leaks=0 LD_PRELOAD=$$(g++ -print-file-name=libasan.so) \
		PYTHONPATH=$(SANITIZE_BUILD) $(PYTHON) -m pytest -q -p no:cacheprovider --capture=sys tests/python

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
