#!/usr/bin/env bash
# Checks the two package lists of scripts/install-deps: what `make run`
# installs on a user's desktop holds no test package, neither by name nor
# among what its packages depend on, and holds everything building and
# running need.
set -euo pipefail
script=${1:?usage: InstallDepsListsTest.sh <path of scripts/install-deps>}

run_list=$("$script" --list)
full_list=$("$script" --tests --list)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
contains() { grep -qxF -- "$2" <<<"$1"; }

# Test tools and daemons. The pulseaudio daemon beside a desktop's PipeWire
# can take over its sound, so it must never come with `make run`.
for pkg in libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth xdotool \
  dbus-daemon dbus-bin gnome-keyring libglib2.0-bin pulseaudio pulseaudio-utils espeak-ng sox pocketsphinx \
  nodejs npm pipewire pipewire-pulse wireplumber; do
  contains "$run_list" "$pkg" && fail "the run list installs the test package $pkg"
done

# What the release build configures and links against, and what the
# application loads at run time.
for pkg in g++ cmake ninja-build make pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins fonts-inter \
  libicu-dev libplist-dev libsqlite3-dev libexpected-dev liburiparser-dev libxcb1-dev libxcb-keysyms1-dev \
  libxcb-xinput-dev libxcb-xfixes0-dev libsecret-1-dev libglib2.0-dev gsettings-desktop-schemas libpulse-dev \
  libsndfile1-dev libsoxr-dev libpocketsphinx-dev pocketsphinx-en-us nlohmann-json3-dev libssl-dev libasio-dev \
  libutfcpp-dev; do
  contains "$run_list" "$pkg" || fail "the run list lacks $pkg, which building or running needs"
done

# The tests' list adds to the run list: it starts with the run list whole,
# and names no package twice (a package the build needs lives in the run
# list only).
[[ "$(head -n "$(wc -l <<<"$run_list")" <<<"$full_list")" == "$run_list" ]] ||
  fail "the list with --tests does not start with the run list"
duplicates=$(sort <<<"$full_list" | uniq -d)
[[ -z "$duplicates" ]] || fail "named twice: $duplicates"
[[ "$(wc -l <<<"$full_list")" -gt "$(wc -l <<<"$run_list")" ]] || fail "--tests adds no package"

# Every name is a plain Debian package name, so nothing else reaches apt-get.
while read -r pkg; do
  [[ "$pkg" =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || fail "not a package name: '$pkg'"
done <<<"$full_list"

if "$script" --no-such-option >/dev/null 2>&1; then
  fail "an unknown option is accepted"
fi

# What the run list brings onto a bare Debian, not only what it names: apt
# resolves it against an empty package status, so that what is installed on
# this machine counts too, and lists every package it would install. Node.js
# and its modules are test tools only (the bridge's tests drive it with a
# Node.js client); nothing of them may come with `make run`.
skipped=""
if ! command -v apt-get >/dev/null; then
  skipped="apt-get is not here, so what the run list pulls in cannot be resolved"
elif ! resolution=$(apt-get -s -o Dir::State::status=/dev/null install --no-install-recommends $run_list 2>&1); then
  skipped="apt-get cannot resolve the run list (are the package lists there? apt-get update): $resolution"
else
  pulled=$(awk '$1 == "Inst" { print $2 }' <<<"$resolution")
  [[ -n "$pulled" ]] || fail "resolving the run list on a bare system installs nothing: $resolution"
  for pkg in $run_list; do
    grep -qxF -- "$pkg" <<<"$pulled" || fail "resolving the run list does not install $pkg, which it names"
  done
  node=$(grep -E '^(nodejs|npm|libnode[0-9]*|node-.+)$' <<<"$pulled" | tr '\n' ' ' || true)
  [[ -z "$node" ]] || fail "the run list pulls in Node.js packages: $node"
fi

[[ $failures -eq 0 ]] || exit 1
if [[ -n "$skipped" ]]; then
  echo "SKIP: $skipped" >&2
  exit 77
fi
echo "install-deps lists: $(wc -l <<<"$run_list") to build and run, $(wc -l <<<"$full_list") with the tests"
