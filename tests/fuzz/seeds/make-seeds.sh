#!/bin/bash
# Makes the seed folders of the fuzz targets of tests/fuzz: small valid
# inputs made by outside tools (ImageMagick, openssl, qpdf) or written in the
# form our writers give (FDF files, profile cabinets, the settings store,
# hand-over messages). Each folder is named after its target without
# "fuzz_"; tests/fuzz/EnvelopeRecipient.pem is the digital ID the envelopes
# are made for.
#
# Run from anywhere: tests/fuzz/seeds/make-seeds.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$here"
rm -rf scan-bmp image exif fdf certificate pkcs12 envelope profile settings stamps handover
mkdir -p scan-bmp image exif fdf certificate pkcs12 envelope profile settings stamps handover

# ---- Scanned pages read back: BMP files of every depth the reader takes.
convert -size 13x7 gradient:black-white -type bilevel bmp3:scan-bmp/1-bit.bmp
convert -size 13x7 gradient:red-blue -colors 12 -type palette bmp3:scan-bmp/4-bit.bmp
convert -size 16x8 -seed 3 plasma: -colors 60 -type palette bmp3:scan-bmp/8-bit.bmp
convert -size 13x7 gradient:red-blue -type truecolor bmp3:scan-bmp/24-bit.bmp
convert -size 20x6 gradient:red-blue -colors 40 -type palette -compress RLE bmp3:scan-bmp/rle8.bmp
# ImageMagick writes run-length data of 8 bits only: one of 4 bits by hand
# (runs, a literal run, a move, ends of line and of the bitmap).
python3 - scan-bmp/rle4.bmp <<'EOF'
import struct, sys
data = bytes([5, 0x12, 0, 3, 0x30, 0x10, 0, 0, 0, 2, 2, 1, 4, 0x33, 0, 0, 8, 0x21, 0, 1])
palette = bytes([0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0])
info = struct.pack('<IiiHHIIiiII', 40, 8, 3, 1, 4, 2, len(data), 2835, 2835, 4, 0)
head = b'BM' + struct.pack('<IHHI', 14 + len(info) + len(palette) + len(data), 0, 0, 14 + len(info) + len(palette))
open(sys.argv[1], 'wb').write(head + info + palette + data)
EOF

# ---- Create PDF's pictures: the first byte chooses the extension
# (0 .jpg, 1 .png, 2 .tif, 3 .bmp, 4 .gif), the rest is the file.
# A JPEG with an Exif block (resolution, camera, date, an Exif directory).
python3 - "$work/exif.bin" <<'EOF'
import struct, sys
def ifd(entries, next_offset, base):
    # entries: (tag, type, count, value bytes); values over 4 bytes after the table
    out = struct.pack('<H', len(entries))
    extra = b''
    data_at = base + 2 + 12 * len(entries) + 4
    for tag, typ, count, value in entries:
        if len(value) <= 4:
            out += struct.pack('<HHI', tag, typ, count) + value.ljust(4, b'\0')
        else:
            out += struct.pack('<HHII', tag, typ, count, data_at + len(extra))
            extra += value + (b'\0' if len(value) % 2 else b'')
    return out + struct.pack('<I', next_offset) + extra
rational = lambda n, d: struct.pack('<II', n, d)
exif_ifd_at = 200
ifd0 = ifd([(0x010F, 2, 6, b'Velto\0'), (0x0110, 2, 5, b'Fuzz\0'), (0x0112, 3, 1, struct.pack('<H', 1)),
            (0x011A, 5, 1, rational(150, 1)), (0x011B, 5, 1, rational(150, 1)), (0x0128, 3, 1, struct.pack('<H', 2)),
            (0x8769, 4, 1, struct.pack('<I', exif_ifd_at))], 0, 8)
tiff = b'II*\0' + struct.pack('<I', 8) + ifd0
tiff = tiff.ljust(exif_ifd_at, b'\0')
tiff += ifd([(0x9000, 7, 4, b'0220'), (0x9003, 2, 20, b'2024:01:02 03:04:05\0'), (0x829A, 5, 1, rational(1, 60)),
             (0x920A, 5, 1, rational(35, 1)), (0x8827, 3, 1, struct.pack('<H', 100))], 0, exif_ifd_at)
open(sys.argv[1], 'wb').write(b'Exif\0\0' + tiff)
EOF
convert -size 9x6 gradient:red-blue -quality 70 "$work/plain.jpg"
python3 - "$work/plain.jpg" "$work/exif.bin" "$work/exif.jpg" <<'EOF'
import struct, sys
jpg = open(sys.argv[1], 'rb').read()
exif = open(sys.argv[2], 'rb').read()
open(sys.argv[3], 'wb').write(jpg[:2] + b'\xff\xe1' + struct.pack('>H', len(exif) + 2) + exif + jpg[2:])
EOF
cp "$work/exif.jpg" exif/exif.jpg
convert -size 9x6 gradient:red-blue -density 96 -units PixelsPerInch -quality 60 exif/jfif.jpg
convert -size 9x6 gradient:red-blue -colorspace CMYK -quality 60 exif/cmyk.jpg
convert -size 9x6 gradient:red-blue -interlace JPEG -quality 60 exif/progressive.jpg
with_byte() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$3"; }
with_byte 0 "$work/exif.jpg" image/exif.jpg.in
with_byte 0 exif/cmyk.jpg image/cmyk.jpg.in
convert -size 9x6 gradient:red-blue -depth 12 -quality 60 "$work/12.jpg" 2>/dev/null && with_byte 0 "$work/12.jpg" image/12-bit.jpg.in || true
convert -size 9x6 gradient:red-blue -density 150 -units PixelsPerInch "$work/a.png"
with_byte 1 "$work/a.png" image/phys.png.in
convert -size 9x6 gradient:red-blue -alpha set -channel A -evaluate set 50% "$work/alpha.png"
with_byte 1 "$work/alpha.png" image/alpha.png.in
convert -size 9x6 gradient:red-blue -compress lzw "$work/a.tif"
convert -size 9x6 gradient:red-blue -size 5x4 gradient:black-white -compress zip "$work/two.tif"
with_byte 2 "$work/a.tif" image/lzw.tif.in
with_byte 2 "$work/two.tif" image/two-pages.tif.in
convert -size 9x6 gradient:red-blue -density 150 -units PixelsPerInch -type truecolor bmp3:"$work/a.bmp"
with_byte 3 "$work/a.bmp" image/24-bit.bmp.in
with_byte 3 scan-bmp/rle8.bmp image/rle8.bmp.in
convert -size 9x6 gradient:red-blue -colors 8 "$work/a.gif"
with_byte 4 "$work/a.gif" image/a.gif.in

# ---- FDF files, in the form our writers give: form data with kids and an
# option, comments of several kinds with a reply, a certificate exchange.
cat > fdf/form-data.fdf <<'EOF'
%FDF-1.2
%âãÏÓ
1 0 obj << /FDF << /F (../forms/form.pdf) /Fields [ << /T (Name) /V (Alice \(and\) Bob) >> << /T (Address) /Kids [ << /T (Street) /V (Main 1) >> << /T (City) /V <FEFF0042006500720067> >> ] >> << /T (Colour) /V /Blue >> << /T (Agree) /V /Yes >> ] /ID [<01><02>] >> >>
endobj
trailer
<< /Root 1 0 R >>
%%EOF
EOF
cat > fdf/comments.fdf <<'EOF'
%FDF-1.0
%âãÏÓ
1 0 obj << /FDF << /Annots [ 2 0 R 3 0 R 4 0 R 5 0 R ] >> /Type /Catalog >>
endobj
2 0 obj << /Type /Annot /Subtype /Text /Page 0 /Rect [ 100 100 120 120 ] /Contents (A note) /T (Ann) /NM (n1) /Popup 6 0 R /C [ 1 1 0 ] /M (D:20240102030405Z) >>
endobj
3 0 obj << /Type /Annot /Subtype /Square /Page 0 /Rect [ 10 10 90 60 ] /BS << /W 2 >> /IC [ 0 0 1 ] /NM (s1) >>
endobj
4 0 obj << /Type /Annot /Subtype /Text /Page 0 /Rect [ 100 100 120 120 ] /Contents (A reply) /IRT 2 0 R /NM (r1) >>
endobj
5 0 obj << /Type /Annot /Subtype /Ink /Page 0 /Rect [ 0 0 50 50 ] /InkList [ [ 1 1 20 30 40 5 ] ] /NM (i1) >>
endobj
6 0 obj << /Type /Annot /Subtype /Popup /Page 0 /Rect [ 200 200 300 260 ] /Parent 2 0 R /Open false >>
endobj
trailer
<< /Root 1 0 R >>
%%EOF
EOF

# ---- Certificates: PEM, DER, PKCS#7 in both forms, and a certificate
# exchange FDF carrying one, of small RSA and EC keys.
openssl req -x509 -newkey rsa:1024 -nodes -keyout "$work/rsa.key" -out certificate/rsa.pem -subj "/CN=Ann Example/O=Velto/C=DE/emailAddress=ann@example.com" -days 3650 -set_serial 258 -addext "keyUsage=digitalSignature,keyEncipherment" -addext "extendedKeyUsage=emailProtection" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/ec.key" -out "$work/ec.pem" -subj "/CN=Bo Ec" -days 3650 2>/dev/null
openssl x509 -in "$work/ec.pem" -outform DER -out certificate/ec.der
openssl crl2pkcs7 -nocrl -certfile certificate/rsa.pem -certfile "$work/ec.pem" -out certificate/two.p7b.pem
openssl crl2pkcs7 -nocrl -certfile "$work/ec.pem" -outform DER -out certificate/one.p7b
python3 - certificate/ec.der fdf/exchange.fdf <<'EOF'
import sys
der = open(sys.argv[1], 'rb').read().hex().upper()
open(sys.argv[2], 'w').write('%FDF-1.2\n%\xe2\xe3\xcf\xd3\n1 0 obj << /FDF << /PPK << /Import [ << /Certs [ <' + der +
    '> ] /Contact << /Name (Bo Ec) /Type /Contact >> >> ] /Version 1 >> >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n')
EOF
cp fdf/exchange.fdf certificate/exchange.fdf

# ---- Digital IDs: PKCS#12 files under the password "vq" (AES and PBKDF2,
# and the older 3DES and RC2 ones) and one without a password.
openssl pkcs12 -export -inkey "$work/rsa.key" -in certificate/rsa.pem -passout pass:vq -out pkcs12/aes.pfx
openssl pkcs12 -export -legacy -inkey "$work/rsa.key" -in certificate/rsa.pem -passout pass:vq -out pkcs12/legacy.pfx
openssl pkcs12 -export -inkey "$work/ec.key" -in "$work/ec.pem" -certfile certificate/rsa.pem -passout pass: -out pkcs12/no-password.pfx
openssl pkcs12 -export -nokeys -in certificate/rsa.pem -passout pass:vq -out pkcs12/certificate-only.pfx

# ---- Envelopes for the target's digital ID, with the ciphers files use.
openssl x509 -in ../EnvelopeRecipient.pem -out "$work/recipient.pem"
printf 'a sixteen-byte key and more' > "$work/content"
for cipher in aes128 aes256 des3; do
  openssl cms -encrypt -binary -outform DER -"$cipher" -in "$work/content" -out "envelope/$cipher.p7m" "$work/recipient.pem"
done
openssl cms -encrypt -binary -outform DER -rc4 -provider legacy -provider default -in "$work/content" -out envelope/rc4.p7m "$work/recipient.pem"

# ---- Profiles, in the core's cabinet text form: a password profile, a
# certificate profile, and watermark profiles of text marks, one with the
# document of its link action embedded.
printf '<<\t/kSecurityKeyProfileName [/s (Office)]\r\n\t/kSecurityKeyProfileDesc [/s (Printing only)]\r\n\t/kSecurityKeyIsPasswordProfile [/b true]\r\n\t/kSecurityKeyHasOwnerPass [/b true]\r\n\t/kSecurityKeyOwnerPass [/r (\\003\\377\\201x)]\r\n\t/kSecurityKeyPermissions [/i -3904]\r\n\t/kSecurityKeyKeyLength [/i 128]\r\n\t/kSecurityKeyRevision [/i 4]\r\n\t/kSecurityEncryptMethod [/i 1]\r\n>>' > profile/password.spf
printf '<<\t/kSecurityKeyProfileName [/s (Team)]\r\n\t/kSecurityKeyIsPasswordProfile [/b false]\r\n\t/kSecurityKeyCertificateList [/s (|12345+-4|67890+-1028|)]\r\n>>' > profile/certificate.spf
printf '<<\t/kStamp0 [/c <<\t\t/kStampType [/i 0]\r\n\t\t/kStampNameE [/s (Draft)]\r\n\t\t/kTextE [/s (DRAFT $PageNo[1] of $TotalPages)]\r\n\t\t/kSizeE [/i 40]\r\n\t\t/kColorFontC [/i 255]\r\n\t\t/kHorizontalC [/i 2]\r\n\t\t/kVerticalC [/i 2]\r\n\t\t/kUnitC [/i 3]\r\n\t\t/kRotationS [/i 45]\r\n\t\t/kOpacityS [/i 50]\r\n\t\t/kOverlay [/b true]\r\n\t>>]\r\n\t/kNumberOfStamps [/i 1]\r\n>>' > profile/text-mark.vqp
printf '%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Contents 4 0 R >> endobj\n4 0 obj << /Length 18 >> stream\n0 0 1 rg 0 0 40 20 re f\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%%%EOF\n' > "$work/mark-in.pdf"
qpdf --static-id "$work/mark-in.pdf" "$work/mark.pdf" 2>/dev/null || true
python3 - "$work/mark.pdf" profile/action-mark.vqp <<'EOF'
import sys
pdf = open(sys.argv[1], 'rb').read()
esc = b''.join(b'\\%03o' % c if c < 32 or c > 126 or c in b'()\\' else bytes([c]) for c in pdf)
open(sys.argv[2], 'wb').write(b'<<\t/kStamp0 [/c <<\t\t/kStampType [/i 0]\r\n\t\t/kStampNameE [/s (Linked)]\r\n'
    b'\t\t/kTextE [/s (See page 1)]\r\n'
    b'\t\t/kActionC [/r (' + esc + b')]\r\n\t\t/kActionCFileSize [/i ' + str(len(pdf)).encode() + b']\r\n'
    b'\t\t/kUnitC [/i 3]\r\n\t\t/kOpacityS [/i 100]\r\n\t\t/kOverlay [/b false]\r\n\t>>]\r\n\t/kNumberOfStamps [/i 1]\r\n>>')
EOF

# ---- The settings store's file, in its writer's form.
cat > settings/user.settings <<'EOF'
; VeltoPDF settings. [key\path] sections; "name"=str:"text", dword:hex, hex:bytes.
; In keys %XX, in quotes \\ \" \n \r \t \xHH stand for bytes.

[Software\BOLM PDF\Velto PDF Professional\5.0\Settings]
"exepath"=str:"/opt/veltopdf/VeltoPDF"
"formexepath"=str:"/opt/veltopdf/Formwise"

[Software\Velto5\Velto PDF Professional\Settings\Recent%5bFiles%5d]
"File1"=str:"/home/a/\"b\"\tc.pdf\xff"
"Count"=dword:0000002a
"Blob"=hex:00,ff,10
EOF

# ---- Stamps.pdf: a repository of two stamps, one page each, qpdf-written.
cat > "$work/stamps-in.pdf" <<'EOF'
%PDF-1.6
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 120 40] /Annots [5 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 60 60] /Annots [6 0 R] >> endobj
5 0 obj << /Type /Annot /Subtype /Stamp /Rect [0 0 120 40] /NM (Vq123456789) /Subj (Approved) /CA 0.8 /C [1 0 0] /VqZoom 1.5 /AP << /N 7 0 R >> >> endobj
6 0 obj << /Type /Annot /Subtype /Stamp /Rect [0 0 60 60] /NM (Vq987654321) /Subj <FEFF0053006900650067> /AP << /N 8 0 R >> >> endobj
7 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 120 40] /Length 31 >> stream
1 0 0 rg 2 2 116 36 re S BT ET
endstream endobj
8 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 60 60] /Length 18 >> stream
0 0 1 rg 5 5 50 50 re f
endstream endobj
trailer << /Root 1 0 R >>
%%EOF
EOF
qpdf --static-id "$work/stamps-in.pdf" stamps/Stamps.pdf 2>/dev/null || [ -s stamps/Stamps.pdf ]

# ---- Hand-over messages: the main program's command lines and the form
# filler's records, each ended by its NUL.
printf 'VeltoPDF "/home/a/my file.pdf" /tmp/b.PDF\0' > handover/open.msg
printf 'VeltoPDF c "/tmp/a \\"quoted\\".doc" /tmp/b.xlsx\0' > handover/convert.msg
printf 'VeltoPDF m /tmp/a.pdf /tmp/b.png\0' > handover/combine.msg
printf '"/home/a/form.pdf"\n/"secret \\"x\\""\n"/tmp/b.fdf"\n/\n\0' > handover/formwise.msg
