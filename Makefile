# 岚栖时钟 (Veltrim): setup, build, run, test.
SHELL := /bin/bash
.ONESHELL:
.SHELLFLAGS := -eu -o pipefail -c

BUILD_DIR   ?= build/desktop
SERVICE_PORT = $(shell node -p "new URL(require('./config/build.json').serviceOrigin).port || 80")

.PHONY: workers all setup web desktop run dev service test test-check test-unit test-http test-browser \
        test-desktop bench bench-shell bench-home clean

all: web desktop

setup:
	@bash tools/setup.sh

web: setup
	npm run --silent build

desktop: web
	cmake -S desktop -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD_DIR) -j2

# The development service in the foreground (SMS codes are printed here).
service: setup
	node --import tsx tools/dev-service/src/main.ts --port $(SERVICE_PORT)

# The front end in a browser with live reload, beside the development service.
dev: setup
	node --import tsx tools/dev-service/src/main.ts --port $(SERVICE_PORT) & svc=$$!
	trap 'kill $$svc 2>/dev/null' EXIT
	npx vite --config web/vite.config.ts --open

# Builds everything, starts the development service and opens the window.
run: desktop
	@svc=
	if [ -f tools/dev-service/src/main.ts ]; then
	  node --import tsx tools/dev-service/src/main.ts --port $(SERVICE_PORT) & svc=$$!
	  trap 'kill $$svc 2>/dev/null' EXIT
	fi
	$(BUILD_DIR)/veltrim

test: setup test-check test-unit test-http web test-browser test-desktop
	@echo "make test: every layer passed"

test-check:
	npx tsc -p web/tsconfig.json --noEmit
	npx svelte-check --tsconfig web/tsconfig.json --threshold error --output human

# The unit suite, once in a zone without daylight-saving time and once in a zone with it.
test-unit:
	TZ=Asia/Shanghai npx vitest run --config web/vitest.config.ts
	TZ=America/New_York npx vitest run --config web/vitest.config.ts

# The REST client and the sync engine over real HTTP against the development service.
test-http:
	@if [ -f web/vitest.http.config.ts ]; then TZ=Asia/Shanghai npx vitest run --config web/vitest.http.config.ts; fi

test-browser:
	@if [ -f web/playwright.config.ts ]; then PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npx playwright test --config web/playwright.config.ts; fi

# The shell's unit tests and its window tests (under xvfb-run) on the scripted test build.
test-desktop: desktop
	cmake -S desktop -B $(BUILD_DIR)-test -DCMAKE_BUILD_TYPE=Debug -DVELTRIM_TEST_BUILD=ON >/dev/null
	cmake --build $(BUILD_DIR)-test -j2
	ctest --test-dir $(BUILD_DIR)-test --output-on-failure

# Remakes the 120 worker pictures from their generator.
workers: setup
	node tools/workers/generate.mjs

# Engine timings (the month summary with a full month and with 10,000 extra-income records), the
# ledger and wish list with many records in Chromium, then the bundle report: every chunk of
# web/dist and the shell's asset table; it fails the run when a budget is exceeded or the table
# does not carry every built file.
bench: desktop
	npx vitest bench --run --config web/vitest.config.ts
	node --import tsx web/test/bench/records-limit.ts
	node web/test/bench/bundle-size.mjs web/dist $(BUILD_DIR)/generated/embedded_assets.cpp

# Main-thread time and DOM mutations of the home screen's 80 ms tick, in Chromium for 30 seconds.
bench-home: web
	node --import tsx web/test/bench/home-tick.ts

# Start-up time of the shell against WebKitGTK's MiniBrowser, and the stripped binary's size.
bench-shell: desktop
	cmake -S desktop -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DVELTRIM_TEST_BUILD=ON >/dev/null
	cmake --build $(BUILD_DIR)-bench -j2 --target veltrim
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
	  node desktop/bench/bench_shell.mjs $(BUILD_DIR)-bench/veltrim $(BUILD_DIR)/veltrim web/dist 5

clean:
	rm -rf build web/dist test-results
