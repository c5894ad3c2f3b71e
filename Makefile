# The one front door: every target first makes sure the build's packages are installed.
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake -S . -G Ninja -Wno-dev

.PHONY: deps test tsan release bench clean

deps:
	@scripts/setup-deps

# RelWithDebInfo at -O1 under AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	$(CMAKE_CONFIGURE) -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DROUTER_SANITIZE=address_undefined
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	@/usr/bin/python3 -c "import pcbnew" >/dev/null 2>&1 || \
	  echo "NOTE: KiCad's pcbnew does not import under /usr/bin/python3: KiCad's own checks of our boards were skipped"

# ThreadSanitizer build; runs the tests labelled "threads".
tsan: deps
	$(CMAKE_CONFIGURE) -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DROUTER_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -L threads

release: deps
	$(CMAKE_CONFIGURE) -B build/release -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
	cmake --build build/release -j $(JOBS)

bench: release
	cmake --build build/release --target run_benchmarks

clean:
	rm -rf build
