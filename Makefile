# Front door for the CMake presets: `make demo` builds the module and the host program and runs
# the shipped example; `make test` builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the unit tests, then builds optimised with assertions on and runs the whole-job
# tests, and prints its own minutes at the end.
JOBS ?= $(shell nproc)
DEMO_DIR := build/demo

.PHONY: all deps build demo test test-all asan check release bench clean

all: build

# Installs the Debian packages that are missing (tools/deps.sh says what it installs).
deps:
	@tools/deps.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

demo: release
	@mkdir -p $(DEMO_DIR)
	@cp examples/demo/* $(DEMO_DIR)/
	cd $(DEMO_DIR) && ../release/bin/tarnwick kvRmat -Sdemo.pcf > demo.pof
	@echo "tool path written to $(DEMO_DIR)/demo.pof"
	@cp examples/pencil/pencil.CFG $(DEMO_DIR)/
	cd $(DEMO_DIR) && ../release/bin/tarnwick kvRmat -Spencil.CFG
	@echo "pencil tool path written to $(DEMO_DIR)/pencil.pof"

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

check: deps
	cmake --preset check
	cmake --build --preset check -j $(JOBS)

test: deps
	@tools/timed.sh "make test" $(MAKE) --no-print-directory test-all

test-all: asan check
	ctest --preset asan -j $(JOBS)
	ctest --preset check -j $(JOBS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

clean:
	rm -rf build
