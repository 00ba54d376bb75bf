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
	@# The tests on a screen of their own mostly wait (on the board's start, its frames, its sync
	@# interval): they run in a ctest of their own, JOBS at a time, beside the ctest of the rest. The
	@# programs' tests are listed once first, so the two never write the same lists at once.
	@ctest --test-dir build/debug -N >/dev/null
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(XVFB) sh -c 'ctest --test-dir build/debug --output-on-failure -j $(JOBS) -L own_screen & screens=$$!; \
	    ctest --test-dir build/debug --output-on-failure -j $(JOBS) -LE own_screen; rest=$$?; \
	    wait $$screens; screens=$$?; test $$rest -eq 0 && test $$screens -eq 0'
