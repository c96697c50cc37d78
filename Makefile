# The two set-up commands of the README:
#   make test   installs what is missing, builds, and runs every test: the
#               development build, the same suite under ASan and UBSan, the
#               Debian package of the packaged build, that package as a
#               service in a booted Debian box rolled out by the Ansible role,
#               short fuzzing runs, the Windows build with its tests under
#               Wine and its zip, and the arm64 build with its tests under
#               qemu-user; the amd64 and arm64 packages are left in
#               build/packages
#   make run    installs what is missing, builds, and starts corvane with ./corvane.yaml

.PHONY: test run deps build clean test-dev test-asan test-package test-box test-fuzz \
	test-windows test-arm64
# One build at a time: each build uses every core (JOBS, by default the
# number of processors; `make test JOBS=2` on a box that needs its memory).
.NOTPARALLEL:
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Where make test leaves the Debian packages, one per architecture.
PACKAGES := build/packages
# $(call keep_package,PRESET,ARCH): makes the package of the configure preset
# PRESET (whose build folder is build/PRESET, its program built) and copies
# it to PACKAGES. CPack alone: the build's `package` target would first build
# everything else of that folder too.
define keep_package
	rm -f build/$(1)/corvane_*.deb
	cpack --config build/$(1)/CPackConfig.cmake -B build/$(1)
	mkdir -p $(PACKAGES)
	cp build/$(1)/corvane_*_$(2).deb $(PACKAGES)/
endef

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

test: test-dev test-asan test-package test-box test-fuzz test-windows test-arm64

test-dev: build
	ctest --preset dev

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

test-package: deps
	cmake --preset release
	cmake --build --preset package -j $(JOBS)
	ctest --preset package
	$(call keep_package,release,amd64)

# The package of the packaged build, installed in a Debian box booted with
# systemd-nspawn (its root is kept in build/box between runs) and rolled out
# there by the Ansible role of deploy/ansible.
test-box: deps
	cmake --preset release
	cmake --build --preset package -j $(JOBS)
	rm -rf build/box/package
	cd build/release && cpack -G DEB -B ../box/package
	bash scripts/box-test.sh build/box/package/corvane_*.deb

test-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz

# The program run under Wine uses the fake VLC of the development build.
test-windows: build
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows
	cmake --build --preset windows --target package

# The arm64 build, its tests (the unit and program tests, the fault run, the
# package test) under qemu-user, and its package. The soak runs only in the
# native builds.
test-arm64: deps
	cmake --preset arm64
	cmake --build --preset arm64 -j $(JOBS)
	ctest --preset arm64
	$(call keep_package,arm64,arm64)

run: build
	build/dev/corvane

clean:
	rm -rf build
