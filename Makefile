# make run: install what is missing, build, start the application.
# make test: the same set-up, then every test tier (ctest, then scripts/tiers/*.sh in order).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build run test clean

all: build

setup:
	bash scripts/setup

build: setup
	bash scripts/build $(BUILD)

run: build
	./$(BUILD)/core/tavik

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300
	@for tier in scripts/tiers/*.sh; do \
	  [ -e "$$tier" ] || continue; \
	  echo "== $$tier"; \
	  BUILD_DIR="$(abspath $(BUILD))" bash "$$tier" || exit 1; \
	done

clean:
	rm -rf $(BUILD)
