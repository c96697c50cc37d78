# The two set-up commands of the README:
#   make test   installs what is missing, builds, and runs every test
#   make run    installs what is missing, builds, and starts corvane with ./corvane.yaml

.PHONY: test run deps build clean

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev -j 2

test: build
	ctest --preset dev

run: build
	build/dev/corvane

clean:
	rm -rf build
