# Two entry points: `make run` starts the program, `make test` builds and
# runs every test. Both install their own dependencies first.
PRESET ?= linux-release
BUILD_DIR = build/$(patsubst linux-%,%,$(PRESET))
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench format clean

deps:
	@scripts/install-deps

configure: deps
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vidora-headless
	@echo "Starting vidora-headless: JSON lines on stdin/stdout (doc/protocol.md); the desktop window is not built yet." >&2
	$(BUILD_DIR)/src/shell/headless/vidora-headless

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD_DIR)/bench/scan_bench
	$(BUILD_DIR)/bench/batch_bench
	node bench/gl_player_bench.mjs

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
