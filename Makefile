# Entry points for people and CI. Cargo builds the crate (and the engine via
# build.rs); CMake builds the engine's unit tests and the host.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DZINTEL_WERROR=ON

.PHONY: demo test test-cpp test-rust sanitize format format-check clean

demo:
	cargo run --quiet --example demo

# Every test: C++ unit tests and host golden expansions (ctest), then the
# crate through the real rustc (cargo test).
test: test-cpp test-rust

test-cpp:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-rust:
	cargo test

# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test-cpp BUILD=$(BUILD)-sanitize CMAKE_FLAGS="$(CMAKE_FLAGS) -DZINTEL_SANITIZE=ON"

CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(CXX_SOURCES)

format-check:
	@clang-format --dry-run --Werror $(CXX_SOURCES) && echo "clang-format: clean"

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize target
