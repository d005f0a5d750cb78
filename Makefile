# Entry points for people and CI. Cargo builds the crate (and the engine via
# build.rs); CMake builds the engine's unit tests and the host.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DZINTEL_WERROR=ON

.PHONY: demo test test-cpp test-rust sanitize compilers mingw rust-oldest format format-check clean

demo:
	cargo run --quiet --example demo

# Every test: C++ unit tests and host golden expansions (ctest), then the
# crate through the real rustc (cargo test).
test: test-cpp test-rust

test-cpp:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

CARGO ?= cargo
test-rust:
	$(CARGO) test

# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test-cpp BUILD=$(BUILD)-sanitize CMAKE_FLAGS="$(CMAKE_FLAGS) -DZINTEL_SANITIZE=ON"

# The crate built by each compiler setup this machine has, each in a target
# dir of its own: its runtime tests and the symbol check must pass.
RUNTIME_TESTS = --test symbols --test test_struct --test test_enum --test test_generics
FOREIGN_CXX = clang++ --target=aarch64-linux-gnu

# g++ is reached through a path with a space in it, as on Windows.
SPACED_DIR = $(CURDIR)/target/my tools

compilers:
	mkdir -p "$(SPACED_DIR)" && ln -sf "$$(command -v g++)" "$(SPACED_DIR)/g++"
	CXX="$(SPACED_DIR)/g++" CARGO_TARGET_DIR=target/cxx-gcc cargo test --quiet $(RUNTIME_TESTS)
	CXX=clang++ CARGO_TARGET_DIR=target/cxx-clang cargo test --quiet $(RUNTIME_TESTS)
	CXX=clang++ CXXFLAGS=-stdlib=libc++ CARGO_TARGET_DIR=target/cxx-libcxx cargo test --quiet $(RUNTIME_TESTS)
	CXX=g++ CXXFLAGS=-flto CARGO_TARGET_DIR=target/cxx-lto-gcc cargo test --quiet $(RUNTIME_TESTS)
	CXX=clang++ CXXFLAGS=-flto CARGO_TARGET_DIR=target/cxx-lto-clang cargo test --quiet $(RUNTIME_TESTS)
	@# CXXFLAGS that take away what the engine needs: it comes back after them.
	CXX=g++ CXXFLAGS="-std=c++14 -fno-exceptions -fno-PIC -fsanitize=address" \
	  CARGO_TARGET_DIR=target/cxx-user-flags cargo test --quiet $(RUNTIME_TESTS)
	@# A CXX for another target stops the build with a message naming HOST_CXX ...
	@! CXX="$(FOREIGN_CXX)" CARGO_TARGET_DIR=target/cxx-cross cargo build --quiet 2>target/cxx-cross.log
	grep -q 'set HOST_CXX' target/cxx-cross.log
	@# ... and HOST_CXX (with HOST_CXXFLAGS) wins over it.
	CXX="$(FOREIGN_CXX)" CXXFLAGS=-mcpu=cortex-a53 HOST_CXX=g++ HOST_CXXFLAGS=-O2 \
	  CARGO_TARGET_DIR=target/cxx-cross cargo test --quiet $(RUNTIME_TESTS)
	bash .ci/jobserver-check
	@# Under ccache, a second target directory is served from the cache.
	bash .ci/ccache-check

# The engine compiles for Windows with MinGW (compile only): no POSIX-only
# code in it.
MINGW_CXX ?= x86_64-w64-mingw32-g++
mingw:
	@mkdir -p $(BUILD)/mingw
	@for src in $$(git ls-files 'engine/*.cpp'); do \
	  echo "$(MINGW_CXX) -c $$src"; \
	  $(MINGW_CXX) -std=c++17 -O2 -fvisibility=hidden -Wall -Wextra -Werror -Iengine -c $$src \
	    -o $(BUILD)/mingw/$$(echo $$src | tr / _).o || exit 1; \
	done

# The oldest Rust that is tested: Debian's rustc, rustdoc and cargo, through
# the README's whole test command (`make test`, compile-fail fixtures and
# doctests included). Debian's cargo runs rustup's rustc and rustdoc unless
# RUSTC and RUSTDOC name its own. A lock file written by a newer cargo
# (version 4) is moved aside meanwhile: that cargo cannot read it.
OLD_RUSTC ?= /usr/bin/rustc
OLD_RUSTDOC ?= /usr/bin/rustdoc
OLD_CARGO ?= /usr/bin/cargo
rust-oldest:
	@set -e; \
	if grep -q '^version = [4-9]' Cargo.lock 2>/dev/null; then \
	  mv Cargo.lock Cargo.lock.bak; trap 'mv Cargo.lock.bak Cargo.lock' EXIT; \
	fi; \
	$(OLD_RUSTC) --version; \
	run() { echo "$$*"; env "$$@"; }; \
	run RUSTC=$(OLD_RUSTC) RUSTDOC=$(OLD_RUSTDOC) CARGO_TARGET_DIR=target/rust-oldest \
	  $(MAKE) --no-print-directory test CARGO=$(OLD_CARGO); \
	run CXXFLAGS=-flto RUSTC=$(OLD_RUSTC) CARGO_TARGET_DIR=target/rust-oldest-lto-gcc \
	  $(OLD_CARGO) test --quiet $(RUNTIME_TESTS); \
	run CXX=clang++ CXXFLAGS=-flto RUSTC=$(OLD_RUSTC) CARGO_TARGET_DIR=target/rust-oldest-lto-clang \
	  $(OLD_CARGO) test --quiet $(RUNTIME_TESTS)

CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(CXX_SOURCES)

format-check:
	@clang-format --dry-run --Werror $(CXX_SOURCES) && echo "clang-format: clean"

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize target
