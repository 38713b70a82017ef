# make run   installs what is missing, builds, starts the editor
# make test  installs what is missing, builds, runs every test layer
# make install [PREFIX=…]  builds, installs the program with its desktop entry (default /usr/local)
BUILD := build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build run test install typecheck test-host test-page test-browser test-webkit test-e2e bench

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/opalwright

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

test: build
	$(MAKE) --no-print-directory typecheck test-host test-page test-browser test-webkit test-e2e

typecheck:
	npx tsc --noEmit -p tsconfig.json

test-host:
	ctest --test-dir $(BUILD) --output-on-failure

test-page:
	npx vitest run --config tests/page/vitest.config.ts

test-browser:
	npx vitest run --config tests/browser/vitest.config.ts

test-webkit:
	npx vitest run --config tests/webkit/vitest.config.ts

test-e2e:
	npx vitest run --config tests/e2e/vitest.config.ts

bench: build
	@for b in bench/*/run.mjs; do [ -f "$$b" ] && node "$$b"; done
