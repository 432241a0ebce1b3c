# The two entry points of the README. Both install what they need first:
# `run` only what building and running need, `test` the test packages too.
#   make run  [ARGS="--show"]   release build, then start Lirva
#   make test                   sanitizer build, then every test; then the
#                               bridge's tests again in an optimised sanitizer build;
#                               both runs always run, and it fails at the end if either failed
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test deps test-deps build-release build-test build-bridge-asan clean

deps:
	./scripts/install-deps

test-deps:
	./scripts/install-deps --tests

# Neither tests nor benchmarks: their libraries are test packages.
build-release: deps
	cmake -S . -B $(BUILD_DIR)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLIRVA_BUILD_TESTS=OFF \
	  -DLIRVA_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target lirva

run: build-release
	$(BUILD_DIR)/release/Lirva/lirva $(ARGS)

build-test: test-deps
	cmake -S . -B $(BUILD_DIR)/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLIRVA_SANITIZE=ON
	cmake --build $(BUILD_DIR)/test -j $(JOBS)

# The bridge's tests alone, optimised and under AddressSanitizer: inlining
# shows faults the Debug build hides (such as files that disagree on how a
# header-only library allocates). Builds only the bridge and its tests.
build-bridge-asan: test-deps
	cmake -S . -B $(BUILD_DIR)/bridge-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRVA_SANITIZE=ON \
	  -DLIRVA_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_DIR)/bridge-asan -j $(JOBS) --target lirva_bridge_tests

# A failure in the first run must not hide the second's: each status is kept
# and the target fails at the end.
test: build-test build-bridge-asan
	@status=0; \
	(cd $(BUILD_DIR)/test && ctest --output-on-failure -j $(JOBS)) || status=1; \
	(cd $(BUILD_DIR)/bridge-asan && ctest -L bridge --no-tests=error --output-on-failure -j $(JOBS)) || status=1; \
	if [ $$status -ne 0 ]; then echo "make test: some tests failed (see above)" >&2; fi; \
	exit $$status

clean:
	rm -rf $(BUILD_DIR)
