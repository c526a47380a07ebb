# The two commands of the README; both install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
PROFILE_BUILD ?= build-profile
PROFILE_COUNTS = $(CURDIR)/$(PROFILE_BUILD)/counts
JOBS       ?= $(shell nproc)

.PHONY: run test deps profile build build-asan bench clean

deps:
	@scripts/install-deps

# The build is optimised with a profile of table runs: an instrumented batch
# tool is built and run first, and the real build reads the counts it left.
# The default table dominates the training, as it dominates real use.
profile: deps
	cmake -S . -B $(PROFILE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTREL_BENCH=OFF \
	  -DVOSTREL_PROFILE=generate -DVOSTREL_PROFILE_DIR=$(PROFILE_COUNTS) >/dev/null
	cmake --build $(PROFILE_BUILD) -j $(JOBS) --target vostrel-batch
	rm -rf $(PROFILE_COUNTS)
	cd $(PROFILE_BUILD) && app/vostrel-batch --count 200000 -o training.txt \
	  && app/vostrel-batch --signed --word --dec --count 20000 -o training.txt \
	  && app/vostrel-batch --values --count 20000 -o training.txt

build: profile
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVOSTREL_PROFILE=use -DVOSTREL_PROFILE_DIR=$(PROFILE_COUNTS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVOSTREL_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Runs the program from the repository root, where help.txt lies and table.txt is written.
run: build
	$(BUILD)/app/vostrel

# Every test, then every test again under the address and undefined-behaviour sanitizers.
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PROFILE_BUILD)
