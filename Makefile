# The goals behind the README's two commands: ./run and ./test install what is
# missing (make too) and then run "make run" and "make test", which also
# install what is missing first, for those who call them directly.
BUILD      ?= build
ASAN_BUILD ?= build-asan
PROFILE_BUILD ?= build-profile
PROFILE_COUNTS = $(CURDIR)/$(PROFILE_BUILD)/counts
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
DESTDIR    ?=

# The build's own lines without make's "Entering/Leaving directory" around
# every step of CMake's makefiles; errors still show.
MAKEFLAGS += --no-print-directory

.PHONY: all run test deps build build-asan install deb bench clean

all: build

# The Debian packages of the groups a goal needs (scripts/install-deps);
# the test goals add their tools.
DEPS = build
test bench: DEPS = build test
deps:
	@scripts/install-deps $(DEPS)
	@[ -e $(PROFILE_BUILD)/trained ] || echo "No build yet: the first build, profile-guided, takes several minutes."

# A folder is configured once: cmake_install.cmake is written when a
# configure step completes, CTestTestfile.cmake only when it found the test
# tools. After that the build itself re-runs CMake when a CMakeLists changes.
CONFIGURE_BUILD = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOSTREL_PROFILE=use -DVOSTREL_PROFILE_DIR=$(PROFILE_COUNTS) >/dev/null
$(BUILD)/cmake_install.cmake $(BUILD)/CTestTestfile.cmake: | deps
	$(CONFIGURE_BUILD)

$(PROFILE_BUILD)/cmake_install.cmake: | deps
	cmake -S . -B $(PROFILE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTREL_BENCH=OFF \
	  -DVOSTREL_PROFILE=generate -DVOSTREL_PROFILE_DIR=$(PROFILE_COUNTS) >/dev/null

$(ASAN_BUILD)/CTestTestfile.cmake: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVOSTREL_SANITIZE=ON >/dev/null

# The build is optimised with a profile of table runs: an instrumented batch
# tool is built and run first, and the real build reads the counts it left.
# The default table dominates the training, as it dominates real use; each
# run stays in one process, so that the counts are the same every time. The
# training runs again only when a source of the program has changed.
PROFILE_SOURCES := $(shell find app batch headless runtime formula text files gui -type f) \
  $(wildcard CMakeLists.txt */CMakeLists.txt) Makefile
$(PROFILE_BUILD)/trained: $(PROFILE_SOURCES) | $(PROFILE_BUILD)/cmake_install.cmake
	cmake --build $(PROFILE_BUILD) -j $(JOBS) --target vostrel-batch
	rm -rf $(PROFILE_COUNTS)
	cd $(PROFILE_BUILD) && batch/vostrel-batch --jobs 1 --count 200000 -o training.txt \
	  && batch/vostrel-batch --jobs 1 --signed --word --dec --count 20000 -o training.txt \
	  && batch/vostrel-batch --jobs 1 --values --count 20000 -o training.txt
	touch $@

# Everything, or only the program for "make run".
build: $(PROFILE_BUILD)/trained $(BUILD)/cmake_install.cmake
	cmake --build $(BUILD) -j $(JOBS) $(BUILD_TARGET)

build-asan: $(ASAN_BUILD)/CTestTestfile.cmake
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Runs the program from the repository root, where help.txt lies and table.txt is written.
run: BUILD_TARGET = --target vostrel
run: build
	$(BUILD)/app/vostrel

# Every test, then every test again under the address and undefined-behaviour sanitizers.
test: $(BUILD)/CTestTestfile.cmake build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Installs the programs, help.txt, the menu entry, the icons and the manual
# pages under PREFIX (bin/, share/...), inside DESTDIR when one is given.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package of the profile-optimised build, in $(BUILD)/.
deb: build
	cd $(BUILD) && cpack -G DEB

bench: $(BUILD)/CTestTestfile.cmake build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PROFILE_BUILD)
