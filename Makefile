# 岚栖时钟 (Veltrim): setup, build, run, test.
SHELL := /bin/bash
.ONESHELL:
.SHELLFLAGS := -eu -o pipefail -c

# Node.js 20 or newer and npm come first: every target but clean needs them (and the port below
# is read with node). tools/setup.sh says what to install when they are missing or too old.
ifneq ($(filter-out clean,$(or $(MAKECMDGOALS),all)),)
NODE_PROBLEM := $(shell bash tools/setup.sh --check-node 2>&1 >/dev/null)
ifneq ($(NODE_PROBLEM),)
$(error $(NODE_PROBLEM))
endif
endif

BUILD_DIR   ?= build/desktop
# Ports, one place each: the development service listens on the port of serviceOrigin in
# config/build.json (the front end's build and the shell's content-security policy take the same
# origin, so rebuild after changing it); `make dev` serves the front end on server.port of
# web/vite.config.ts. The tests start their own service and preview on free ports.
SERVICE_PORT = $(shell node -p "new URL(require('./config/build.json').serviceOrigin).port || 80")

.PHONY: workers all setup web desktop run dev service test test-check test-unit test-http test-browser \
        test-desktop install uninstall package bench bench-shell bench-home bench-floor clean

all: web desktop

# The Debian and npm packages (tools/setup.sh): checked once, then again only after the script or
# the lock file changed (or node_modules was removed). `make setup` checks them now.
SETUP_STAMP := node_modules/.veltrim-setup-stamp

setup:
	@bash tools/setup.sh
	touch $(SETUP_STAMP)

$(SETUP_STAMP): tools/setup.sh package-lock.json
	@bash tools/setup.sh
	touch $@

# The built front end, remade when one of its sources, its build settings or the packages changed.
WEB_DIST    := web/dist/index.html
WEB_SOURCES := $(shell find web/src web/public -type f) web/index.html web/vite.config.ts web/tsconfig.json \
               config/build.json package-lock.json

$(WEB_DIST): $(WEB_SOURCES) | $(SETUP_STAMP)
	npm run --silent build

web: $(WEB_DIST)

# cmake rebuilds only what changed (the embedded assets when a file of web/dist did).
desktop: $(WEB_DIST)
	cmake -S desktop -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD_DIR) -j2

# The installed program (bin/veltrim, its web-view module, the desktop entry, the AppStream
# metadata, the icons and the manual page), built for PREFIX (default /usr/local) in the release
# build's folder; DESTDIR is honoured. `make uninstall` removes what the last install from that folder wrote.
PREFIX ?= /usr/local
install: $(WEB_DIST)
	cmake -S desktop -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD_DIR) -j2
	cmake --install $(BUILD_DIR) --strip

uninstall:
	@manifest=$(BUILD_DIR)/install_manifest.txt
	if [ ! -f "$$manifest" ]; then echo "make uninstall: nothing was installed from $(BUILD_DIR)" >&2; exit 1; fi
	while IFS= read -r installed || [ -n "$$installed" ]; do
	  file="$(DESTDIR)$$installed"
	  if [ -e "$$file" ] || [ -L "$$file" ]; then echo "-- Removing: $$file"; rm -f -- "$$file"; fi
	  case "$$file" in */lib*/veltrim/*) rmdir --ignore-fail-on-non-empty -- "$$(dirname -- "$$file")" 2>/dev/null || true;; esac
	done < "$$manifest"
	rm -f -- "$$manifest"

# The Debian package build/veltrim_<version>_<arch>.deb: a release build for /usr with Debian's
# build flags, installed into a scratch root and packed with dpkg-deb (desktop/packaging).
PACKAGE_DIR := build/package
package: $(WEB_DIST)
	eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
	cmake -S desktop -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$LDFLAGS" >/dev/null
	cmake --build $(PACKAGE_DIR) -j2
	bash desktop/packaging/build-deb.sh $(PACKAGE_DIR) build

# The development service in the foreground (SMS codes are printed here).
service: | $(SETUP_STAMP)
	node --import tsx tools/dev-service/src/main.ts --port $(SERVICE_PORT)

# The front end in a browser with live reload, beside the development service.
dev: | $(SETUP_STAMP)
	node --import tsx tools/dev-service/src/main.ts --port $(SERVICE_PORT) & svc=$$!
	trap 'kill $$svc 2>/dev/null' EXIT
	npx vite --config web/vite.config.ts --open

# Builds everything, starts the development service and opens the window.
run: desktop
	node --import tsx tools/dev-service/src/main.ts --port $(SERVICE_PORT) & svc=$$!
	trap 'kill $$svc 2>/dev/null' EXIT
	$(BUILD_DIR)/veltrim

test: test-check test-unit test-http web test-browser test-desktop
	@echo "make test: every layer passed"

test-check: | $(SETUP_STAMP)
	npx tsc -p web/tsconfig.json --noEmit
	npx svelte-check --tsconfig web/tsconfig.json --threshold error --output human

# The unit suite, once in a zone without daylight-saving time and once in a zone with it.
test-unit: | $(SETUP_STAMP)
	TZ=Asia/Shanghai npx vitest run --config web/vitest.config.ts
	TZ=America/New_York npx vitest run --config web/vitest.config.ts

# The REST client and the sync engine over real HTTP against the development service.
test-http: | $(SETUP_STAMP)
	TZ=Asia/Shanghai npx vitest run --config web/vitest.http.config.ts

test-browser: | $(SETUP_STAMP)
	PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npx playwright test --config web/playwright.config.ts

# The shell's unit tests and its window tests (under xvfb-run) on the scripted test build, then
# the install of the release build and the package.
test-desktop: desktop package
	cmake -S desktop -B $(BUILD_DIR)-test -DCMAKE_BUILD_TYPE=Debug -DVELTRIM_TEST_BUILD=ON \
	  -DVELTRIM_RELEASE_BUILD_DIR=$(abspath $(BUILD_DIR)) \
	  -DVELTRIM_PACKAGE_FILE=$(abspath build)/$$(node -p "require('./desktop/app.json').package.name")_$$(node -p "require('./desktop/app.json').version")_$$(dpkg --print-architecture).deb >/dev/null
	cmake --build $(BUILD_DIR)-test -j2
	ctest --test-dir $(BUILD_DIR)-test --output-on-failure

# Remakes the 120 worker pictures from their generator.
workers: | $(SETUP_STAMP)
	node tools/workers/generate.mjs

# Engine timings (the month summary with a full month and with 10,000 extra-income records), the
# ledger and wish list with many records in Chromium, then the bundle report: every chunk of
# web/dist and the shell's asset table; it fails the run when a budget is exceeded or the table
# does not carry every built file.
bench: desktop
	npx vitest bench --run --config web/vitest.config.ts
	node --import tsx web/test/bench/records-limit.ts
	node web/test/bench/bundle-size.mjs web/dist $(BUILD_DIR)/generated/embedded_assets.cpp

# The renderer's whole main-thread time per 80 ms tick of the home screen (tick on against tick
# off, 7 runs) in Chromium and WebKitGTK's MiniBrowser, then the idle CPU of each browser's
# process tree on the home screen. BENCH_BASE_DIST=<a build> adds that build's idle figures,
# taken alternately with this one's.
bench-home: $(WEB_DIST)
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
	  node --import tsx web/test/bench/home-tick.ts --dist web/dist $${BENCH_BASE_DIST:+--base-dist "$$BENCH_BASE_DIST"}

# The release shell against WebKitGTK's MiniBrowser and Chromium in app mode showing the same
# front end: start to home screen drawn, idle CPU and PSS after 3 minutes (7 alternated rounds,
# each program on an X server of its own); then a 50 MB file write against a 1-byte one, with the
# longest stall of the window's main loop during each (on the test build, which can report it).
bench-shell: desktop
	node desktop/bench/bench_shell.mjs --shell $(BUILD_DIR)/veltrim --dist web/dist --rounds 7
	cmake -S desktop -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DVELTRIM_TEST_BUILD=ON >/dev/null
	cmake --build $(BUILD_DIR)-bench -j2 --target veltrim
	xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node desktop/bench/bench_write.mjs $(BUILD_DIR)-bench/veltrim 5

# The cost floor of the rolling figures: a bare page with only the home screen's two odometers
# (desktop/bench/floor), in a shell built around it and in MiniBrowser painting without
# compositing, beside the release shell with the whole front end (3 alternated rounds).
bench-floor: desktop
	node desktop/bench/floor/build.mjs $(BUILD_DIR)-floor-page
	cmake -S desktop -B $(BUILD_DIR)-floor -DCMAKE_BUILD_TYPE=Release -DVELTRIM_WEB_DIST=$(abspath $(BUILD_DIR))-floor-page >/dev/null
	cmake --build $(BUILD_DIR)-floor -j2 --target veltrim
	node desktop/bench/bench_shell.mjs --shell $(BUILD_DIR)-floor/veltrim --label "floor shell" --idle-subject "shell=$(BUILD_DIR)/veltrim" \
	  --dist $(BUILD_DIR)-floor-page --minibrowser-env WEBKIT_DISABLE_COMPOSITING_MODE=1 --no-chromium --no-startup \
	  --rounds 3 --idle 80 --window 60

clean:
	rm -rf build web/dist test-results
