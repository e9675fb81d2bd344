#!/usr/bin/env bash
# Puts "Convert to PDF" and "Combine supported files in Velto PDF..." in the
# file managers' menus for the current user: a Dolphin service menu, two
# Nemo actions and two GNOME Files scripts under $XDG_DATA_HOME, each running
# veltopdf-shell on the selected files. The program's own desktop entry
# (veltopdf.desktop) is the program's to write, not this script's.
#
#   scripts/install-desktop.sh            install (the launcher of $VELTOPDF_BIN_DIR, else build/bin)
#   scripts/install-desktop.sh --remove   take them away again
#   scripts/install-desktop.sh --system DATA_DIR BIN_DIR
#       the service menu and the Nemo actions under DATA_DIR (cmake --install
#       writes them under the prefix's share/), naming BIN_DIR's launcher
set -euo pipefail
# '&' in a replacement text stays a character.
shopt -u patsub_replacement 2>/dev/null || true

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
menus="$here/../shellext/menus"
convert_name="Convert to PDF"
combine_name="Combine supported files in Velto PDF..."

usage() {
  echo "usage: $0 [--remove] | --system DATA_DIR BIN_DIR" >&2
  exit 2
}

mode=install
scripts=1
case "${1:-}" in
  "") ;;
  --remove) [ $# -eq 1 ] || usage; mode=remove ;;
  --system) [ $# -eq 3 ] || usage; scripts=0; data_dir=$2; bin_dir=$3 ;;
  *) usage ;;
esac

if [ "$scripts" -eq 1 ]; then
  # As the desktop reads it: a value that is not an absolute path counts as unset.
  data_dir=${XDG_DATA_HOME:-}
  case "$data_dir" in /*) ;; *) data_dir="$HOME/.local/share" ;; esac
  bin_dir=${VELTOPDF_BIN_DIR:-$here/../build/bin}
fi
data_dir=${data_dir%/}

servicemenu="$data_dir/kio/servicemenus/veltopdf-shell.desktop"
nemo_convert="$data_dir/nemo/actions/veltopdf-convert.nemo_action"
nemo_combine="$data_dir/nemo/actions/veltopdf-combine.nemo_action"
script_convert="$data_dir/nautilus/scripts/$convert_name"
script_combine="$data_dir/nautilus/scripts/$combine_name"

if [ "$mode" = remove ]; then
  rm -f -- "$servicemenu" "$nemo_convert" "$nemo_combine" "$script_convert" "$script_combine"
  # Folders left empty go; anything else in them stays.
  for d in kio/servicemenus kio nemo/actions nemo nautilus/scripts nautilus; do
    [ -d "$data_dir/$d" ] && rmdir --ignore-fail-on-non-empty -- "$data_dir/$d"
  done
  exit 0
fi

case "$bin_dir" in /*) ;; *) bin_dir="$(cd "$bin_dir" && pwd)" ;; esac
bin_dir=${bin_dir%/}
launcher="$bin_dir/veltopdf-shell"
icon="$bin_dir/veltopdf.svg"
if [ "$scripts" -eq 1 ] && [ ! -x "$launcher" ]; then
  echo "install-desktop: $launcher is missing: build the program first (or set VELTOPDF_BIN_DIR)" >&2
  exit 1
fi

# One argument of an Exec key: in double quotes when it holds a reserved
# character, with '"', '`', '$' and '\' escaped there; '%' doubled, since
# Exec keeps it for field codes; then escaped as a key file's string value.
exec_argument() {
  local s=$1 q=0
  case "$s" in *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?#\(\)\`]*) q=1 ;; esac
  s=${s//%/%%}
  if [ "$q" -eq 1 ]; then
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//\`/\\\`}
    s=${s//\$/\\\$}
    s="\"$s\""
  fi
  value_text "$s"
}

# A key file's string value: backslashes, line breaks and tabs as escapes.
value_text() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//$'\n'/\\n}
  s=${s//$'\t'/\\t}
  s=${s//$'\r'/\\r}
  printf '%s' "$s"
}

# A word of a shell script: single-quoted, a quote inside written '\''.
shell_word() {
  local s=$1
  printf "'%s'" "${s//\'/\'\\\'\'}"
}

# Writes the template with its fields filled in; a missing icon drops the
# lines that name it (the system's copy names the icon installed with it).
write_menu_file() {
  local template=$1 target=$2 mode=$3 text
  text=$(<"$menus/$template")
  if [ -f "$icon" ] || [ "$scripts" -eq 0 ]; then
    text=${text//@ICON@/$(value_text "$icon")}
  else
    text=$(printf '%s\n' "$text" | grep -v '@ICON@')
  fi
  text=${text//@EXEC@/$(exec_argument "$launcher")}
  text=${text//@SCRIPT_LAUNCHER@/$(shell_word "$launcher")}
  mkdir -p -- "$(dirname "$target")"
  local tmp
  tmp=$(mktemp "$(dirname "$target")/.veltopdf-XXXXXX")
  printf '%s\n' "$text" >"$tmp"
  chmod "$mode" "$tmp"
  mv -f -- "$tmp" "$target"
}

# KIO runs a service menu outside the system's folders only when it is executable.
write_menu_file veltopdf-shell.desktop "$servicemenu" 0755
write_menu_file veltopdf-convert.nemo_action "$nemo_convert" 0644
write_menu_file veltopdf-combine.nemo_action "$nemo_combine" 0644
if [ "$scripts" -eq 1 ]; then
  write_menu_file nautilus-convert.sh "$script_convert" 0755
  write_menu_file nautilus-combine.sh "$script_combine" 0755
fi
