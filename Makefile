# Orkan-VX: the two everyday commands are `make run` and `make test`.
BUILD        ?= build
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc)
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-asan
# WERROR=ON treats compiler warnings as errors (CI); SANITIZE=address,undefined
# or SANITIZE=thread builds $(BUILD) with those sanitizers.
WERROR       ?= OFF
SANITIZE     ?=
# The tests `make test-asan` builds and runs under ASan+UBSan: those of the
# libraries and tools with no window (target names, and the CTest names they
# register).
SANITIZE_TARGETS ?= packagefs_tests packagefs_internal_tests packagefs_handle_tests qpk_tests qpk_import_html_tests \
                    qpk_sample_tests qpk_crash_tests se_unit_tests se_engine_tests se_quick_tests protocol_tests \
                    importer_tests catalogue_tests qvx_make_test_pdf
SANITIZE_TESTS   ?= ^(packagefs\.|packagefs_internal\.|qpk_|se_|protocol_|importer_|catalogue_)

.PHONY: all deps configure build run test test-asan bench fuzz screenshots clean

all: build

deps:
	@bash scripts/install-deps

# configure TESTS BENCH: the tests and the benchmarks are built only by the
# commands that run them.
define configure
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=$(1) -DQVX_BENCH=$(2) \
	  -DQVX_WERROR=$(WERROR) -DQVX_SANITIZE=$(SANITIZE) >/dev/null
endef

configure:
	$(call configure,OFF,OFF)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds the viewer and its packages and starts it; under Xvfb when no
# display is set.
run: deps build
	@bash scripts/run-viewer $(BUILD)

test: deps
	$(call configure,ON,OFF)
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The tests of the libraries and tools with no window, built with the
# address and undefined-behaviour sanitizers in a build of their own.
test-asan: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=ON -DQVX_BENCH=OFF \
	  -DQVX_WERROR=$(WERROR) -DQVX_SANITIZE=address,undefined >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) $(addprefix --target ,$(SANITIZE_TARGETS))
	@cd $(SANITIZE_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 600 -R '$(SANITIZE_TESTS)'

# Headless pictures of the viewer in docs/screenshots/ (the picture-taking
# programs are tests).
screenshots: deps
	$(call configure,ON,OFF)
	@cmake --build $(BUILD) -j $(JOBS)
	@bash scripts/screenshots $(BUILD)

bench: deps
	$(call configure,OFF,ON)
	@cmake --build $(BUILD) -j $(JOBS)
	@bash bench/run-all $(BUILD)

# Every libFuzzer target (scripts/run-fuzz), each for FUZZ_SECONDS.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_FUZZ=ON \
	  -DBUILD_TESTING=ON -DQVX_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) fuzz-out

clean:
	@rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
