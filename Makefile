# The README's commands. Each configures and builds what it needs.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build test run bench asan tsan format clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD)/app/tarvo ]; then $(BUILD)/app/tarvo; \
	else echo "make run: the program was not built"; exit 1; fi

bench: build
	cmake --build $(BUILD) --target run-bench

asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_GEN="-G Ninja -DTARVO_SANITIZE=address -DTARVO_BUILD_BENCH=OFF"

tsan:
	@$(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_GEN="-G Ninja -DTARVO_SANITIZE=thread -DTARVO_BUILD_BENCH=OFF"

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan
