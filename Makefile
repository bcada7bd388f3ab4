# Two entry points: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan

.PHONY: deps build run test test-plain test-asan bench package package-check clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    ./$(BUILD)/app/ordavo; \
	else \
	    echo "No display found: starting Ordavo under xvfb-run"; \
	    xvfb-run -a ./$(BUILD)/app/ordavo; \
	fi

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DORDAVO_SANITIZE=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

test: test-plain test-asan

bench: build
	@bash scripts/install-deps.sh --bench
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	bash bench/run-all.sh $(BUILD)

# The Debian package ordavo_<version>_<arch>.deb, placed in the project folder.
package: build
	@bash scripts/install-deps.sh --package
	rm -f ordavo_*.deb
	cd $(BUILD) && rm -f ordavo_*.deb && cpack -G DEB
	mv $(BUILD)/ordavo_*.deb .

package-check: package
	bash scripts/check-package.sh

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
