# setup.sh -- shared by the scripts: installs what is missing, configures and builds.
# Source it; it expects ROOT to be the repository root.

# Debian packages that building and playing need (libcurl and nlohmann-json for the score board).
PLAY_PACKAGES="cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev libcurl4-openssl-dev nlohmann-json3-dev"
# What the page needs on top: the compiler to WebAssembly and its node modules, and a minifier.
WEB_PACKAGES="emscripten nodejs python3 terser"
# What the browser tests and the page's benchmark need on top of that (npm brings puppeteer-core).
BROWSER_PACKAGES="chromium"
# What the score board server needs to build (skyward-server), and its tests' PostgreSQL.
SERVER_PACKAGES="libboost1.81-dev libsystemd-dev prometheus-cpp-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpqxx-dev libssl-dev libbrotli-dev postgresql systemd"
# What the tests, benchmarks and fuzzers need on top.
TEST_PACKAGES="clang-format python3 libgtest-dev libbenchmark-dev libgif-dev clang-16 libclang-rt-16-dev xvfb xdotool imagemagick x11-apps x11-utils dpkg-dev groff-base"

ensure_packages() {
    local missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing:$missing"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing ||
            { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing; }
    else
        echo "Skyward needs these Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y$missing" >&2
        exit 1
    fi
}

# configure_and_build FOLDER [cmake options...]
configure_and_build() {
    local folder="$1"
    shift
    cmake -S "$ROOT" -B "$folder" -G Ninja "$@" > "$folder.configure.log" 2>&1 ||
        { cat "$folder.configure.log"; return 1; }
    cmake --build "$folder"
}

# build_web: the asset tool in build/ (native), then the page in build-web/web (Release).
build_web() {
    # A build/ that is there keeps its options (the tests' build has them on); a new one is
    # made without the tests, whose packages the page does not need.
    if [ ! -f "$ROOT/build/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DSKYWARD_TESTS=OFF -DSKYWARD_BENCHMARKS=OFF > "$ROOT/build.configure.log" 2>&1 ||
            { cat "$ROOT/build.configure.log"; return 1; }
    fi
    cmake --build "$ROOT/build" --target skyward-assets
    # Debian's Emscripten finds its JavaScript optimizer's modules there.
    export NODE_PATH=/usr/share/nodejs
    mkdir -p "$ROOT/build-web"
    emcmake cmake -S "$ROOT" -B "$ROOT/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSKYWARD_NATIVE_BUILD="$ROOT/build" > "$ROOT/build-web.configure.log" 2>&1 ||
        { cat "$ROOT/build-web.configure.log"; return 1; }
    cmake --build "$ROOT/build-web"
}

# sanitized_tests [ctest options...]: the suite in build-asan/, with the sanitizers' reports
# ending the test that made them.
sanitized_tests() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$ROOT/build-asan" --output-on-failure "$@"
}

# browser_test_modules WORK: puppeteer-core and lighthouse at the versions of the browser tests'
# lock file in WORK/node_modules, installed again only when the lock file changed.
browser_test_modules() {
    mkdir -p "$1"
    if ! cmp -s "$ROOT/tests/web/package-lock.json" "$1/package-lock.json" || [ ! -d "$1/node_modules" ]; then
        cp "$ROOT/tests/web/package.json" "$ROOT/tests/web/package-lock.json" "$1/"
        (cd "$1" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}
