#!/bin/sh
# OMBRIC's terminals run this script as claude and codex, through links in the session's bin folder, which
# comes first on PATH. It runs the next real program of that name on PATH, told about the designs open in
# OMBRIC and allowed to run ombric (its socket is in $OMBRIC_DIR) without a prompt.
# The user's own settings win: theirs are read first (claude merges ours under its rules; codex gets ours
# only when the user chose no sandbox of their own).
name=${0##*/}
here=$(cd "$(dirname "$0")" && pwd -P)
real=
set -f
IFS=:
for d in $PATH; do
  [ -n "$d" ] && [ -f "$d/$name" ] && [ -x "$d/$name" ] || continue
  [ "$(cd "$d" 2>/dev/null && pwd -P)" = "$here" ] && continue
  real=$d/$name
  break
done
unset IFS
set +f
if [ -z "$real" ]; then
  echo "$name: command not found" >&2
  exit 127
fi
# a TOML or shell string's body: \ and " escaped
quote() { printf '%s' "$1" | sed 's/[\\"]/\\&/g'; }
case $name in
claude)
  settings=$OMBRIC_DIR/shell/claude-settings.json
  if [ -f "$settings" ]; then
    set -- --settings "$settings" "$@"
  fi
  if [ -d "$OMBRIC_PLUGIN" ]; then
    # loaded once, by the documented flag: the variable's copy of the plugin goes
    kept=
    set -f
    IFS=:
    for d in $CLAUDE_CODE_PLUGIN_DIRS; do
      [ "$d" = "$OMBRIC_PLUGIN" ] || kept=${kept:+$kept:}$d
    done
    unset IFS
    set +f
    if [ -n "$kept" ]; then export CLAUDE_CODE_PLUGIN_DIRS="$kept"; else unset CLAUDE_CODE_PLUGIN_DIRS; fi
    set -- --plugin-dir "$OMBRIC_PLUGIN" "$@"
  fi
  ;;
codex)
  config=${CODEX_HOME:-$HOME/.codex}/config.toml
  # the user's own developer_instructions win: Codex has one value for them
  if [ -n "$OMBRIC_HELP" ] && ! grep -qs '^[[:space:]]*developer_instructions[[:space:]]*=' "$config"; then
    set -- -c "developer_instructions=\"$(quote "$OMBRIC_HELP")\"" "$@"
  fi
  # the sandbox as the user has it (workspace-write), plus ombric's socket folder; only when the
  # user chose no sandbox or permissions of their own, in their config or on this command line
  own=
  grep -qsE '^[[:space:]]*(default_permissions|sandbox_mode)[[:space:]]*=|^[[:space:]]*\[(sandbox_workspace_write|permissions)' "$config" && own=1
  for a in "$@"; do
    case $a in
    -s | --sandbox | --sandbox=* | -P | --permission-profile* | -p | --profile | --profile=* | --full-auto | --yolo | --dangerously-bypass-approvals-and-sandbox | *default_permissions* | *sandbox_mode* | *sandbox_workspace_write*) own=1 ;;
    esac
  done
  if [ -z "$own" ] && [ -d "$OMBRIC_DIR" ]; then
    dir=$(quote "$(cd "$OMBRIC_DIR" && pwd -P)")
    set -- -c 'default_permissions="ombric"' -c 'permissions.ombric.extends=":workspace"' \
      -c 'permissions.ombric.network.enabled=true' -c 'features.network_proxy.enabled=true' \
      -c "permissions.ombric.network.unix_sockets={\"$dir\"=\"allow\"}" "$@"
  fi
  ;;
esac
# the app names this agent's steps by it from its first call (OMBRIC_AGENT)
export OMBRIC_AGENT="$name"
exec "$real" "$@"
