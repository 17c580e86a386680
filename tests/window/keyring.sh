#!/bin/sh
# Inside a D-Bus session of its own: a gnome-keyring with an unlocked login collection in a fresh home folder,
# then the command given.
set -eu
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
printf 'ombric-test\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
