# make run: install what is missing, build, start the application.
# make test: the same set-up, a build with the test hooks, then every test tier (ctest, then
# scripts/tiers/*.sh in order), then a check that the build and the tests left the source tree as
# they found it.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build run test clean

all: build

setup:
	bash scripts/setup

build: setup
	TAVIK_TEST_HOOKS=OFF bash scripts/build $(BUILD)

run: build
	./$(BUILD)/core/tavik

# The tests build with the test hooks (TAVIK_TEST_HOOKS=ON); `make build` and `make run` always
# without, whatever the environment holds. Either reconfigures a build folder the other left.
# The last step fails when the build or the tests left files in the source tree, ignored ones
# too, outside the build folders (skipped outside a checkout): the snapshot is taken before the build.
test: setup
	@bash scripts/source-tree-check.sh snapshot $(BUILD)/source-tree-before.txt $(BUILD)
	TAVIK_TEST_HOOKS=ON bash scripts/build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300
	@for tier in scripts/tiers/*.sh; do \
	  [ -e "$$tier" ] || continue; \
	  echo "== $$tier"; \
	  BUILD_DIR="$(abspath $(BUILD))" bash "$$tier" || exit 1; \
	done
	@echo "== source tree left as found"
	@bash scripts/source-tree-check.sh compare $(BUILD)/source-tree-before.txt $(BUILD)

clean:
	rm -rf $(BUILD)
