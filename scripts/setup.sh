#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  lld  # links the large sanitizer binaries with half the work of ld.bfd
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  zlib1g-dev libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev libtiff-dev libssl-dev
  libpng-dev  # PNG pictures placed as watermarks and stamps, with their transparency
  qpdf poppler-utils mupdf-tools ghostscript openssl libexif-dev
  libwxgtk3.2-dev libglib2.0-dev xvfb xauth
  groff  # a two-column page of an outside producer for the text selection test
  openbox  # window tests check how a real window manager stacks and focuses the windows
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35
  fonts-droid-fallback  # a single TrueType face with CJK characters (no collection, ~4 MB): a form's text in a script its own font lacks is drawn and embedded from it
  libcairo2-dev liblcms2-dev libopenjp2-7-dev libjbig2dec0-dev
  libharfbuzz-dev  # its subsetter (libharfbuzz-subset0) cuts the fonts embedded for new text down to the glyphs used
  libcurl4-openssl-dev libxml2-dev xdg-utils
  libzip-dev  # .docx packages written by the PDF-to-Word engine
  unzip  # tests read .docx packages back
  libmagic-dev  # the MIME type of attached files
  libcups2-dev  # printers, their state and paper, and print jobs
  imagemagick  # the resampling benchmark runs beside ImageMagick's convert; the optimizer benchmark draws its photograph
  poppler-data  # predefined CMaps and the Unicode of CJK character collections
  locales  # tests compile a locale that writes numbers with a decimal comma
  # Office, HTML and text files become PDF files through LibreOffice.
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  img2pdf  # the create benchmark runs beside img2pdf; the optimizer benchmark makes its photograph pages with it
  jbig2dec  # JBIG2 fixtures written by the tests are checked by the reference decoder
  libsane-dev  # scanners through SANE
  sane-utils libtiff-tools  # tests compare scans with scanimage's and read TIFF files back
  xdotool  # window tests answer dialogs of other processes with the display's keys
  desktop-file-utils  # desktop-file-validate checks the program's desktop entry
  libsecret-1-dev  # digital IDs' secrets kept in the desktop's keyring (the Secret Service); the library is opened at its first use
  dbus-daemon gnome-keyring  # tests start a private session bus with a keyring of their own
)

# What scripts/bench-produced.sh makes its files with, on request only: the
# test run needs none of it.
if [ "${1:-}" = "--corpus" ]; then
  packages+=(python3 groff libreoffice-writer-nogui fonts-ipafont-gothic fonts-ipafont-mincho
    fonts-wqy-microhei)  # Chinese and Korean faces for CJK fonts not embedded
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
