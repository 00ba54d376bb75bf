# The two commands of this project. Everything else is scripts/setup, CMake and CTest.
JOBS ?= $(shell nproc)
XVFB = xvfb-run -a -s "-screen 0 1920x1080x24"

.PHONY: run test

run:
	@scripts/setup
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORO_TESTS=OFF -DHALVORO_BENCH=OFF >/dev/null
	@cmake --build build/release --target halvoro -j $(JOBS)
	@if [ -n "$$DISPLAY" ]; then \
	  build/release/halvoro; \
	else \
	  echo "no DISPLAY: starting halvoro under xvfb-run"; \
	  $(XVFB) build/release/halvoro; \
	fi

test:
	@scripts/setup
	@# Batched (unity) compilation halves the instrumented build; the benchmarks are built by their own
	@# Release configuration, not with the sanitizers. Line tables are all the debug information a
	@# sanitizer's report reads (file and line of each frame), and gold links the programs in half
	@# the time.
	@cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVORO_SANITIZE=ON -DHALVORO_UNITY=ON -DHALVORO_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold >/dev/null
	@cmake --build build/debug -j $(JOBS)
	@# A test takes a "cpu" slot, or a "screen" slot when it runs the whole board on an X screen of its
	@# own and mostly waits: JOBS of each, so the waiting tests never hold the cores from the rest.
	@printf '{"version":{"major":1,"minor":0},"local":[{"cpu":[{"id":"0","slots":%d}],"screen":[{"id":"0","slots":%d}]}]}\n' \
	  $(JOBS) $(JOBS) > build/debug/test-slots.json
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(XVFB) ctest --test-dir build/debug --output-on-failure -j $$(( 2 * $(JOBS) )) \
	  --resource-spec-file $(CURDIR)/build/debug/test-slots.json
