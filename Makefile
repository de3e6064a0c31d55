# Ворнелок: `make run` builds and starts, `make test` installs, builds and runs every test.
JOBS ?= $(shell nproc)
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# A compiler cache speeds rebuilds where one is installed; the build never needs it.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
CMAKE_COMMON += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE)
export CCACHE_BASEDIR ?= $(abspath ..)
endif

.PHONY: deps build test tsan bench compare fuzz run clean

deps:
	@bash scripts/deps.sh

build: deps
	@cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNELOK_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

# Ends with the wall time of the build and of the tests, so every log shows how close a run comes
# to the CI limit. The address sanitizer fills each new block with garbage, so that a read of
# memory never written shows; a full fill of blocks up to 4 KB touched pages nobody reads and took
# half the time of a `vrk` call. The first 512 bytes still cover every record whose field might go
# unset; large buffers are written before they are read.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:max_malloc_fill_size=512 UBSAN_OPTIONS=print_stacktrace=1
test: deps
	@started=$$(date +%s); \
	cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DVORNELOK_SANITIZE=ON \
		-DVORNELOK_WERROR=ON -DVORNELOK_BENCH=OFF -DVORNELOK_DEV=ON >/dev/null && \
	cmake --build build/test -j $(JOBS) || exit; \
	built=$$(date +%s); \
	(cd build/test && $(SANITIZER_ENV) \
		ctest -j $(JOBS) --output-on-failure --timeout 600); status=$$?; \
	tested=$$(date +%s); \
	echo "сборка: $$((built - started)) с, тесты: $$((tested - built)) с"; \
	exit $$status

# The threaded code under ThreadSanitizer: only the test programs and tests that run threads
# (scripts/tsan.sh); ends with its wall times like `test`.
tsan: deps
	@JOBS=$(JOBS) bash scripts/tsan.sh $(CMAKE_COMMON)

bench: deps
	@cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DVORNELOK_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@bash scripts/bench.sh build/bench

# Whole processes side by side with ledger-cli and pdftotext (median of five, alternating).
compare: deps
	@cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DVORNELOK_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@bash scripts/compare.sh build/bench

fuzz: deps
	@cmake -S . -B build/fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-19 \
		-DCMAKE_CXX_COMPILER=clang++-19 -DVORNELOK_FUZZ=ON -DVORNELOK_TESTS=OFF -DVORNELOK_BENCH=OFF >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@bash scripts/fuzz.sh build/fuzz

# Without a display the window runs on a virtual one and leaves its picture in out/.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then build/release/bin/vornelok; else \
		mkdir -p out && rm -f out/vornelok.png && \
		xvfb-run -a -s "-screen 0 1600x1000x24" build/release/bin/vornelok --screenshot out/vornelok.png >/dev/null; \
		test -f out/vornelok.png && echo "нет дисплея: снимок окна в out/vornelok.png; vrk (build/release/bin/vrk) работает без окна"; fi

clean:
	rm -rf build
