# Two entry points: `make run` starts the program, `make test` builds and
# runs every test. Both install their own dependencies first.
PRESET ?= linux-release
BUILD_DIR = build/$(patsubst linux-%,%,$(PRESET))
JOBS ?= $(shell nproc)

.PHONY: deps configure build run install test test-windows bench format clean

deps:
	@scripts/install-deps

configure: deps
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vidora
	$(BUILD_DIR)/src/shell/desktop/vidora

# Installs the program, its desktop entry and its icons under PREFIX.
PREFIX ?= $(HOME)/.local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-windows

# The core and the headless shell built for Windows by mingw-w64, and their
# tests run under wine.
WINDOWS_DIR = build/windows
test-windows:
	@scripts/install-deps windows
	cmake --preset windows >/dev/null
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target core_tests vidora-headless
	scripts/run-windows-tests $(WINDOWS_DIR)/core_tests.exe $(JOBS)

bench: build
	$(BUILD_DIR)/bench/scan_bench
	$(BUILD_DIR)/bench/batch_bench
	$(BUILD_DIR)/bench/call_bench --busy $(JOBS)
	node bench/gl_player_bench.mjs
	python3 bench/window_cpu_bench.py --program $(BUILD_DIR)/src/shell/desktop/vidora
	VIDORA_DESKTOP=$(BUILD_DIR)/src/shell/desktop/vidora python3 bench/window_paint_bench.py

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
