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
	@# Release configuration, not with the sanitizers.
	@cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVORO_SANITIZE=ON -DHALVORO_UNITY=ON -DHALVORO_BENCH=OFF >/dev/null
	@cmake --build build/debug -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(XVFB) ctest --test-dir build/debug --output-on-failure -j $(JOBS)
