# The two entry points of the README. Both install what they need first.
#   make run  [ARGS="--show"]   release build, then start Lirva
#   make test                   sanitizer build, then every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test deps build-release build-test clean

deps:
	./scripts/install-deps

build-release: deps
	cmake -S . -B $(BUILD_DIR)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLIRVA_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target lirva

run: build-release
	$(BUILD_DIR)/release/Lirva/lirva $(ARGS)

build-test: deps
	cmake -S . -B $(BUILD_DIR)/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLIRVA_SANITIZE=ON
	cmake --build $(BUILD_DIR)/test -j $(JOBS)

test: build-test
	cd $(BUILD_DIR)/test && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
