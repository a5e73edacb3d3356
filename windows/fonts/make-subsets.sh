#!/usr/bin/env bash
# Makes the fonts the Windows executables carry: NanumGothicCoding (regular and bold) cut down to
# the characters the programs can print, renamed as its licence asks of modified versions.
# Needs python3-fonttools and fonts-nanum (NanumGothicCoding); run it again when the programs' texts change.
# Usage: windows/fonts/make-subsets.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
src=/usr/share/fonts/truetype/nanum
python="${PYTHON:-/usr/bin/python3}"
if ! "$python" -c 'import fontTools.subset' 2>/dev/null; then
  echo "make-subsets: $python cannot import fontTools (package python3-fonttools)" >&2
  exit 1
fi

# Every character outside ASCII in the programs' sources (the help texts are there), plus
# printable ASCII, Latin-1 and the decimal separators a user's number format may name.
chars="$(mktemp)"
trap 'rm -f "$chars"' EXIT
"$python" - "$root" >"$chars" <<'PY'
import pathlib, sys
root = pathlib.Path(sys.argv[1])
text = "".join(p.read_text(encoding="utf-8")
               for d in ("full", "compact", "core") for p in sorted((root / d).glob("*.[ch]*")))
wanted = {c for c in text if ord(c) > 0x7E}
wanted |= {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xA0, 0x100)}
wanted |= set("\u066B\u2019\u2027\u02D9")
print(",".join(f"U+{ord(c):04X}" for c in sorted(wanted)))
PY

subset() {
  local from="$1" to="$2" family="$3" style="$4"
  "$python" -m fontTools.subset "$src/$from" --unicodes-file="$chars" --output-file="$here/$to" \
    --hinting --layout-features='' --name-IDs='*' --name-languages='*' \
    --drop-tables+=GSUB,GPOS,GDEF
  # The licence reserves the name NanumGothicCoding for the original fonts.
  "$python" - "$here/$to" "$family" "$style" <<'PY'
import sys
from fontTools.ttLib import TTFont
path, family, style = sys.argv[1:]
font = TTFont(path)
full = f"{family} {style}" if style != "Regular" else family
ps = (family + "-" + style).replace(" ", "")
names = {1: family, 2: style, 3: f"{ps};subset", 4: full, 6: ps, 16: family, 17: style}
table = font["name"]
for record in list(table.names):
    if record.nameID in names or record.nameID in (16, 17):
        table.removeNames(nameID=record.nameID)
for name_id, value in names.items():
    table.setName(value, name_id, 3, 1, 0x409)
    table.setName(value, name_id, 1, 0, 0)
font.save(path)
PY
}

subset NanumGothicCoding.ttf OstivCoding-Regular.ttf "Ostiv Coding" Regular
subset NanumGothicCodingBold.ttf OstivCoding-Bold.ttf "Ostiv Coding" Bold
ls -l "$here"/*.ttf
