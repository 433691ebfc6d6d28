# Orkan-VX: the two everyday commands are `make run` and `make test`.
BUILD        ?= build
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc)
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test bench fuzz screenshots clean

all: build

deps:
	@bash scripts/install-deps

configure:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds everything (samples included) and starts the viewer; under Xvfb when
# no display is set.
run: deps build
	@bash scripts/run-viewer $(BUILD)

test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Headless pictures of the viewer in docs/screenshots/.
screenshots: deps build
	@bash scripts/screenshots $(BUILD)

bench: deps build
	@bash bench/run-all $(BUILD)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_package
	@mkdir -p fuzz-out/corpus
	@$(FUZZ_BUILD)/bin/fuzz_package -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -artifact_prefix=fuzz-out/ fuzz-out/corpus tests/packagefs/fuzz-seeds

clean:
	@rm -rf $(BUILD) $(FUZZ_BUILD)
