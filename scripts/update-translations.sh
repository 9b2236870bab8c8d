#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Brings every translations/*.ts file up to date with the texts in the sources: new texts arrive
# unfinished (a translator then fills them in, e.g. with linguist), texts no longer used are
# dropped. Texts are found where they are marked for Qt's translation system in src/app and
# src/platform/linux, including the catalogue of the core's texts (src/app/TextCatalogue.cpp).
#
# Usage: scripts/update-translations.sh [LANGUAGE...]   (e.g. "it" creates translations/wakecup_it.ts)
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate6 || command -v /usr/lib/qt6/bin/lupdate || true)
if [ -z "$lupdate" ]; then
    echo "update-translations: lupdate not found (install qt6-l10n-tools)" >&2
    exit 1
fi
shopt -s nullglob
files=(translations/wakecup_*.ts)
for language in "$@"; do
    case "$language" in
        *[!A-Za-z_]* | "") echo "update-translations: not a language code: $language" >&2; exit 2 ;;
    esac
    files+=("translations/wakecup_${language}.ts")
done
# -locations none: no line numbers, so that moving code does not change the files.
# -I src: the headers name the classes' namespaces, which tr() contexts include.
"$lupdate" -silent -no-obsolete -locations none -source-language en -I src \
    src/app src/platform/linux -ts "${files[@]}" 2> >(grep -v "Ignoring definition of undeclared" >&2)
for file in "${files[@]}"; do
    language=$(basename "$file" .ts)
    language=${language#wakecup_}
    # A new file names its language, which lrelease and the plural rules need.
    sed -i "0,/<TS version=\"[^\"]*\"\\( language=\"[^\"]*\"\\)\\?/s//<TS version=\"2.1\" language=\"${language}\"/" "$file"
    unfinished=$(grep -c 'type="unfinished"' "$file" || true)
    echo "$file: $unfinished unfinished"
done
