# The README's commands. Each configures and builds what it needs.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps deps-build build test deb run run-alsa bench soak soak-short fuzz fuzz-short asan tsan format check-format check-layering check-sizes hooks clean

all: build

# Two sets of packages (tools/install-deps.sh): the program's build alone
# (make run, make deb) needs only the first; the tests add the second.
deps:
	@tools/install-deps.sh build test

deps-build:
	@tools/install-deps.sh build

# A fresh build folder has the tests and benchmarks configured in only when
# their packages are there, so that the program builds without them.
$(BUILD)/build.ninja: | deps-build
	cmake -S . -B $(BUILD) $(CMAKE_GEN) $$(tools/install-deps.sh --have test && echo \
	  -DTARVO_BUILD_TESTS=ON || echo -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF)

# A folder first configured by make run or make deb gets its tests back.
build: deps $(BUILD)/build.ninja
	@if grep -q '^TARVO_BUILD_TESTS:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCH=ON; fi
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package, build/tarvo_<version>_<arch>.deb, from the program
# alone (install it with sudo apt install ./build/tarvo_*.deb).
deb: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tarvo tarvo_docs
	cd $(BUILD) && cpack -G DEB

# Builds the program alone (the tests and benchmarks are not needed to run
# it) and starts it on the simulated analyser: in a window where there is a
# display; without one it measures once and prints the screenshot's path
# and the screen's lines.
run: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tarvo
	TARVO_SCREENSHOT=$${TARVO_SCREENSHOT:-$(BUILD)/tarvo-screen.png} $(BUILD)/app/tarvo

# The same through ALSA, on the test sound card (its plugin and a
# configuration file that brings it are built beside the tests).
run-alsa: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tarvo asound_module_pcm_tarvotest
	TARVO_ALSA_CONFIG=$(BUILD)/tests/alsa/testcard/testcard.conf TARVO_INPUT=alsa:testcard \
	TARVO_OUTPUT=alsa:testcard TARVO_SCREENSHOT=$${TARVO_SCREENSHOT:-$(BUILD)/tarvo-screen.png} \
	$(BUILD)/app/tarvo

bench: build
	cmake --build $(BUILD) --target run-bench
	tools/bench-program.sh $(BUILD)

# The reliability runs at real speed (see tests/soak/Soak.cpp): the full
# one takes about three quarters of an hour, the short one about a minute.
# Each first runs the analysis's oracle (tests/analysis/Oracle.h): random
# windows, no false "Done" allowed; about a minute for 200,000 windows.
# Then the room oracle (tests/analysis/RoomOracle.h) as a gate: windows from
# every class of room at every level of noise, on two seeds, no "Done" more
# than 3 samples from the direct paths' truth allowed (2,520 windows in the
# short run, 201,600 in the full one). bench/accuracy/room_bench prints the
# same windows' table of right and wrong "Done" and reasons.
SOAK := $(BUILD)/tests/soak/tarvo_soak
ORACLE := $(BUILD)/tests/analysis/tarvo_analysis_oracle
ROOM_ORACLE := $(BUILD)/tests/analysis/tarvo_room_oracle
ROOMS := $(BUILD)/bench/accuracy/room_bench

# The full room gate runs last, the longest of the runs.
soak: build
	$(ORACLE) 1000000
	$(ROOMS) 200
	$(SOAK) --measurements 1000 --cycles 1000
	$(ROOM_ORACLE) 1600 0x600d 12345

soak-short: build
	$(ORACLE) 200000
	$(ROOM_ORACLE) 20 0x600d 12345
	$(SOAK) --measurements 30 --cycles 30

# libFuzzer targets in their own clang build (build-fuzz): a minute each,
# or a few seconds each for CI.
fuzz: deps
	tools/run-fuzz.sh 60

fuzz-short: deps
	tools/run-fuzz.sh 5

asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_GEN="-G Ninja -DTARVO_SANITIZE=address -DTARVO_BUILD_BENCH=OFF"

tsan:
	@$(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_GEN="-G Ninja -DTARVO_SANITIZE=thread -DTARVO_BUILD_BENCH=OFF"

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	@tools/check-format.sh

check-layering:
	@tools/check-layering.sh

check-sizes:
	@tools/check-sizes.sh

# A pre-commit hook that runs the fast checks (format, layering, sizes).
hooks:
	@hooks_dir=$$(git rev-parse --git-path hooks) && mkdir -p "$$hooks_dir" && \
	ln -sf "$$(pwd)/tools/hooks/pre-commit" "$$hooks_dir/pre-commit" && \
	echo "hooks: pre-commit runs tools/check-format.sh, tools/check-layering.sh and tools/check-sizes.sh"

clean:
	rm -rf build build-asan build-tsan
