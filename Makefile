# Two entry points: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan

.PHONY: deps build run test test-plain test-asan bench package package-check clean windows test-windows test-windows-where-possible windows-zip windows-installer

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

# Every test: Linux (plain and sanitized), then the Windows build's under wine.
test: test-plain test-asan test-windows-where-possible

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

# Windows (64 bit), cross-built with mingw-w64 against a Qt built the same way.
# The Qt archive comes from the shared folder beside the project (as in CI) and
# is unpacked into the build folder once, after the tools that unpack it are in.
BUILD_WIN ?= build-win
QT_MINGW_ARCHIVE ?= $(CURDIR)/../shared/windows/qt6-mingw-6.4.2.tar.xz
QT_MINGW = $(BUILD_WIN)/qt6-mingw
# exiv2 cross-built the same way, unpacked beside the Qt.
EXIV2_MINGW_ARCHIVE ?= $(CURDIR)/../shared/windows/exiv2-mingw-0.27.6.tar.xz
EXIV2_MINGW = $(BUILD_WIN)/exiv2-mingw

.PHONY: deps-windows
deps-windows:
	@bash scripts/install-deps.sh --windows

$(QT_MINGW)/lib/cmake/Qt6/qt.toolchain.cmake: | deps-windows
	mkdir -p $(BUILD_WIN)
	tar -xJf $(QT_MINGW_ARCHIVE) -C $(BUILD_WIN)
	touch $@

$(EXIV2_MINGW)/lib/cmake/exiv2/exiv2Config.cmake: | deps-windows
	mkdir -p $(BUILD_WIN)
	tar -xJf $(EXIV2_MINGW_ARCHIVE) -C $(BUILD_WIN)
	touch $@

windows: deps-windows $(QT_MINGW)/lib/cmake/Qt6/qt.toolchain.cmake $(EXIV2_MINGW)/lib/cmake/exiv2/exiv2Config.cmake
	cmake -S . -B $(BUILD_WIN) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DORDAVO_QT_MINGW=$(abspath $(QT_MINGW)) \
	    -Dexiv2_DIR=$(abspath $(EXIV2_MINGW))/lib/cmake/exiv2
	cmake --build $(BUILD_WIN) -j $(JOBS)

# The tests under wine, headless, in a wine prefix and home of their own. Run
# without the caller's locale, as in a minimal container: the script brings
# its own, and the tests of names outside ASCII fail without it.
test-windows: windows-installer
	env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE bash scripts/test-windows.sh $(BUILD_WIN) $(QT_MINGW) \
	    $(BUILD_WIN)/Ordavo-$(VERSION)-setup.exe

# The Windows tests need the Qt built for mingw-w64, which is no Debian
# package: without it `make test` says so and goes on; with
# ORDAVO_REQUIRE_WINDOWS=1 (as in CI) its absence is a failure.
test-windows-where-possible:
	@if [ -f "$(QT_MINGW_ARCHIVE)" ] || [ -f "$(QT_MINGW)/lib/cmake/Qt6/qt.toolchain.cmake" ]; then \
	    $(MAKE) test-windows; \
	elif [ -n "$$ORDAVO_REQUIRE_WINDOWS" ]; then \
	    echo "No Qt for mingw-w64 at $(QT_MINGW_ARCHIVE): the Windows tests cannot run" >&2; exit 1; \
	else \
	    echo "Windows tests SKIPPED: no Qt for mingw-w64 at $(QT_MINGW_ARCHIVE) (set QT_MINGW_ARCHIVE)"; \
	fi

# Ordavo-<version>-win64.zip in the Windows build folder: the program with the Qt
# and mingw DLLs (exiv2's too where the build links it), plugins and German Qt
# texts it loads, stripped, with the licences of all it ships.
VERSION := $(shell sed -n 's/^project.Ordavo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

windows-zip: windows
	bash scripts/windows-zip.sh $(BUILD_WIN) $(QT_MINGW) $(VERSION) $(EXIV2_MINGW_ARCHIVE)

# Ordavo-<version>-setup.exe in the Windows build folder: the same files in an
# NSIS installer for one user, without administrator rights.
windows-installer: windows-zip
	bash scripts/windows-installer.sh $(BUILD_WIN) $(VERSION)
